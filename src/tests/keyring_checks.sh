#!/bin/bash
# The keyring commands checked by outside tools: openssl verifies the device
# key's public key, id and signatures; secret-tool reads what secure_set wrote.
# Runs inside dbus-run-session with a private, unlocked keyring.
set -euo pipefail
C=$1
source "$(dirname "$0")/private-keyring.sh"
cd "$HOME"
failures=0

# The page's view of an answer: the value, "null", or "ERR:" and the rejection text.
answer() {
  local out
  out=$("$C" "$@" || true)
  /usr/bin/python3 -c 'import json,sys; a=json.loads(sys.argv[1]); v=a.get("v")
print(("null" if v is None else v) if a["ok"] else "ERR:"+a["e"], end="")' "$out"
}
check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}
json_args() { /usr/bin/python3 -c 'import json,sys; print(json.dumps(dict(zip(sys.argv[1::2], sys.argv[2::2]))))' "$@"; }

pub=$(answer device_public_key)
check "public key is 124 base64 characters" 124 "${#pub}"
printf %s "$pub" | base64 -d > pub.der
check "public key decodes to 91 bytes" 91 "$(stat -c %s pub.der)"
check "public key starts with the P-256 prefix" 3059301306072a8648ce3d020106082a8648ce3d03010703420004 \
  "$(head -c 27 pub.der | od -An -tx1 | tr -d ' \n')"
openssl pkey -pubin -inform DER -in pub.der -out pub.pem
check "openssl reads a prime256v1 key" 1 "$(openssl pkey -pubin -in pub.pem -text -noout | grep -c 'prime256v1')"
check "device id is k + sha256 of the DER" "k$(openssl dgst -sha256 pub.der | awk '{print $NF}')" "$(answer device_id_v2)"
check "a second run answers the same key" "$pub" "$(answer device_public_key)"

for message in 'orvsm-device-login-v2|c-1|8f3a' 'orvsm-device-login-v2|挑战|测试' 'orvsm-device-login-v2|'; do
  sig=$(answer sign_device_challenge "$(json_args message "$message")")
  printf %s "$sig" | base64 -d > sig.der
  printf %s "$message" > message.txt
  check "signature of '$message' verifies" "Verified OK" \
    "$(openssl dgst -sha256 -verify pub.pem -signature sig.der message.txt 2>&1)"
done
check "text that is no device-login challenge is not signed" "ERR:设备密钥只签署设备登录挑战" \
  "$(answer sign_device_challenge '{"message":"transfer 100"}')"

# A key already in the keyring is the device key and stays as it is; a key
# deleted outside the program gives a new identity at the next call.
secret-tool clear name OrvaneZederavedaDeviceV2
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -outform DER -out planted.der 2>/dev/null
secret-tool store --label=planted name OrvaneZederavedaDeviceV2 < planted.der
check "a key found in the keyring is used" \
  "$(openssl pkey -inform DER -in planted.der -pubout -outform DER | base64 -w0)" "$(answer device_public_key)"
check "and is never overwritten" "$(base64 -w0 planted.der)" \
  "$(secret-tool lookup name OrvaneZederavedaDeviceV2 | base64 -w0)"
secret-tool clear name OrvaneZederavedaDeviceV2
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:secp256k1 -outform DER -out k1.der 2>/dev/null
secret-tool store --label=planted name OrvaneZederavedaDeviceV2 < k1.der
check "a 256-bit key on another curve is refused" "ERR:CNG 返回了意外的 P-256 公钥格式" "$(answer device_public_key)"
check "and is left as it is" "$(base64 -w0 k1.der)" "$(secret-tool lookup name OrvaneZederavedaDeviceV2 | base64 -w0)"
secret-tool clear name OrvaneZederavedaDeviceV2
fresh=$(answer device_public_key)
check "a deleted key is replaced by a new one" "new 124" \
  "$([ "$fresh" != "$pub" ] && echo new) ${#fresh}"

value='{"at":"a.b.c","rt":"r","phone":"13800000000","备注":"登录"}'
check "secure_set answers null" null "$(answer secure_set "$(json_args key member value "$value")")"
check "secret-tool reads the stored value" "$value" "$(secret-tool lookup target OrvaneZederaveda:member)"
check "secure_get reads it back" "$value" "$(answer secure_get '{"key":"member"}')"
long=$(head -c 2561 /dev/zero | tr '\0' x)
check "a value of 2561 bytes is refused" "ERR:安全存储值过长" "$(answer secure_set "$(json_args key member value "$long")")"
check "the refused write left the old value" "$value" "$(secret-tool lookup target OrvaneZederaveda:member)"
check "an empty value is stored" null "$(answer secure_set '{"key":"member","value":""}')"
check "an empty value reads back as empty, not null" "" "$(answer secure_get '{"key":"member"}')"
check "secure_delete answers null" null "$(answer secure_delete '{"key":"member"}')"
check "a deleted key reads as null" null "$(answer secure_get '{"key":"member"}')"
check "deleting an absent key succeeds" null "$(answer secure_delete '{"key":"member"}')"
printf '\xff\xfe\x41\x00' | secret-tool store --label=planted target OrvaneZederaveda:planted user OrvaneZederaveda
check "a stored value that is not UTF-8 is refused" "ERR:安全存储内容不是 UTF-8" "$(answer secure_get '{"key":"planted"}')"

exit $((failures > 0))

#!/bin/bash
# The keyring commands where the system keyring has no default collection:
# each answer that needs to store says the keyring could not be used, and
# nothing is stored. Runs inside dbus-run-session without a display, so the
# keyring cannot ask anyone to create a collection.
set -euo pipefail
C=$1
export KEYRING_WITHOUT_DEFAULT=1
source "$(dirname "$0")/private-keyring.sh"
failures=0
WANT="ERR:系统密钥环无法使用：没有默认密钥环，请在系统的“密码和密钥”中新建并解锁默认密钥环后重试"

answer() {
  local out
  out=$("$C" "$@" 2>/dev/null || true)
  /usr/bin/python3 -c 'import json,sys; a=json.loads(sys.argv[1]); v=a.get("v")
print(("null" if v is None else v) if a["ok"] else "ERR:"+a["e"], end="")' "$out"
}
check() {  # name, expected, actual
  if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}

check "device_public_key says the keyring could not be used" "$WANT" "$(answer device_public_key)"
check "device_id_v2 says the same" "$WANT" "$(answer device_id_v2)"
check "signing says the same" "$WANT" "$(answer sign_device_challenge '{"message":"orvsm-device-login-v2|c|x"}')"
check "secure_set of the login says the same" "$WANT" \
  "$(answer secure_set '{"key":"member","value":"{\"at\":\"a\"}"}')"
check "nothing was stored" null "$(answer secure_get '{"key":"member"}')"
exit $((failures > 0))

# Entry points: make run, make test (both install what is missing first).
SHELL := /bin/bash
B := build
JOBS ?= $(shell nproc)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
EMENV := NODE_PATH=/usr/share/nodejs
# Clipper's source from Debian's source package: the WebAssembly build and the
# native one (for a static command line) compile it.
CLIPPER_SRC := $(B)/clipper/cpp/clipper.cpp

APT_PACKAGES := build-essential cmake pkg-config bzip2 debian-archive-keyring \
  emscripten libpolyclipping-dev nlohmann-json3-dev libfmt-dev \
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev time libssl-dev openssl \
  libwebkit2gtk-4.1-dev libgtk-3-dev libsecret-1-dev libsecret-tools \
  xvfb xauth x11-utils gnome-keyring dbus-x11 webkit2gtk-driver chromium \
  python3-ezdxf python3-xlib qpdf poppler-utils librsvg2-bin fonts-noto-cjk libxml2-utils libfast-float-dev libjemalloc-dev clang-14 libclang-rt-14-dev python3-shapely linuxcnc-uspace

# Only the nesting yardstick needs these (make yardstick); no test does.
BENCH_APT_PACKAGES := libnest2d-dev libnlopt-cxx-dev libboost-dev

# The Debian packages of a list that are not installed yet (one query for all).
define install_missing
installed=" $$(dpkg-query -W -f='$${Status} $${Package}\n' $(1) 2>/dev/null | awk '$$3 == "installed" {printf "%s ", $$4}')"; \
missing=$$(for p in $(1); do case "$$installed" in *" $$p "*) ;; *) echo $$p;; esac; done); \
if [ -n "$$missing" ]; then \
  echo "installing:" $$missing; \
  $(SUDO) apt-get update -q >/dev/null && \
  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing >/dev/null; \
fi
endef

.PHONY: deps yardstick build native wasm shell test test-lint test-native test-node test-e2e test-shell run serve clean fuzz-dxf fuzz-project

deps:
	@$(call install_missing,$(APT_PACKAGES))
	@command -v node >/dev/null || { DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q nodejs npm >/dev/null; }
	@if [ ! -f node_modules/.package-lock.json ] || [ package.json -nt node_modules/.package-lock.json ]; then \
	  npm install --no-audit --no-fund --loglevel=error; fi

build: deps native wasm shell

yardstick:
	@$(call install_missing,$(BENCH_APT_PACKAGES))
	@cmake -S . -B $(B)/native -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(B)/native -j$(JOBS) --target nest_yardstick -- --no-print-directory

# A tree is configured once (with Clipper's source); later builds let
# cmake --build configure again when a CMake file or a globbed folder changed.
configured = grep -qx 'SM_CLIPPER_SOURCE:[A-Z]*=$(CURDIR)/$(CLIPPER_SRC)' $(1)/CMakeCache.txt 2>/dev/null

native: $(CLIPPER_SRC)
	@$(call configured,$(B)/native) || \
	  cmake -S . -B $(B)/native -DCMAKE_BUILD_TYPE=Release -DSM_CLIPPER_SOURCE=$(CURDIR)/$(CLIPPER_SRC) >/dev/null
	@cmake --build $(B)/native -j$(JOBS) -- --no-print-directory

# Clipper's source, cached under build/ so a rebuild does not fetch again.
CLIPPER_SHA256 := 69a2fadc3c0b6c06c3f77e92067b65e28e398a75d1260e9114c283a04e76c463
$(CLIPPER_SRC):
	@mkdir -p $(B)/apt/lists/partial $(B)/apt/parts $(B)/clipper
	@printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' > $(B)/apt/parts/src.sources
	@O="-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts=$(CURDIR)/$(B)/apt/parts -o Dir::State::Lists=$(CURDIR)/$(B)/apt/lists"; \
	  apt-get $$O update -q >/dev/null && (cd $(B)/apt && apt-get $$O source --download-only -q libpolyclipping >/dev/null)
	@echo "$(CLIPPER_SHA256)  $(B)/apt/libpolyclipping_6.4.2.orig.tar.bz2" | sha256sum --quiet -c -
	@tar -xjf $(B)/apt/libpolyclipping_6.4.2.orig.tar.bz2 -C $(B)/clipper --strip-components=1
	@test -f $@ && touch $@

# em++ cannot see /usr/include: give it a private folder of what it needs.
WASM_INC := $(B)/wasm-include
$(WASM_INC)/.ready: $(CLIPPER_SRC)
	@mkdir -p $(WASM_INC)/polyclipping
	@ln -sfn /usr/include/nlohmann $(WASM_INC)/nlohmann
	@ln -sfn /usr/include/fmt $(WASM_INC)/fmt
	@ln -sfn $(CURDIR)/$(B)/clipper/cpp/clipper.hpp $(WASM_INC)/polyclipping/clipper.hpp
	@touch $@

$(WASM_INC)/fast_float: $(WASM_INC)/.ready
	@ln -sfn /usr/include/fast_float $@

wasm: $(WASM_INC)/.ready $(WASM_INC)/fast_float
	@$(call configured,$(B)/wasm) || $(EMENV) emcmake cmake -S . -B $(B)/wasm -DCMAKE_BUILD_TYPE=Release \
	  -DSM_WASM_INCLUDE=$(CURDIR)/$(WASM_INC) -DSM_CLIPPER_SOURCE=$(CURDIR)/$(CLIPPER_SRC) > $(B)/wasm-configure.log 2>&1 \
	  || { cat $(B)/wasm-configure.log; exit 1; }
	@$(EMENV) cmake --build $(B)/wasm -j$(JOBS) -- --no-print-directory
	@mkdir -p app/engine
	@# A copy only when changed: a newer time would repack the shell's assets.
	@cmake -E copy_if_different $(B)/wasm/engine/engine.js $(B)/wasm/engine/engine.wasm app/engine/
	@node config/catalogue-module.js app/engine

# The shell carries the engine, so it is packed after the WebAssembly build.
shell:
	@cmake --build $(B)/native --target sheetmetal shell_test_host -j$(JOBS)

test: build test-lint test-native test-node test-e2e test-shell

# Each runner's whole log goes to build/logs; the summary (or, on failure,
# the whole log) is printed. The runner gets a temporary folder of its own,
# which must be empty when it ends: a test that leaves files behind fails.
define run_suite
	@mkdir -p $(B)/logs; rm -rf $(B)/tmp/$(1); mkdir -p $(B)/tmp/$(1); \
	( export TMPDIR=$(abspath $(B))/tmp/$(1); $(2) ) > $(B)/logs/$(1).log 2>&1; rc=$$?; \
	left=$$(ls -A $(B)/tmp/$(1) | head -n 20); if [ -n "$$left" ]; then \
	  printf 'left in the temporary folder:\n%s\n' "$$left" >> $(B)/logs/$(1).log; rc=1; fi; \
	if [ $$rc -eq 0 ]; then tail -n $(3) $(B)/logs/$(1).log; else cat $(B)/logs/$(1).log; fi; exit $$rc
endef

# The page's, the stand-in's, config/'s, the tests' and the benchmarks' own scripts (eslint.config.js).
test-lint:
	$(call run_suite,lint,node_modules/.bin/eslint --max-warnings 0 app e2e service-standin config engine/bench eslint.config.js && echo 'lint: clean',1)

test-native:
	$(call run_suite,ctest,cd $(B)/native && ctest --output-on-failure -j$(JOBS),4)

# Optimising compiles stay on the main thread: node 20 can deadlock at exit
# when a background compile waits for a collection while the exit waits for it.
test-node:
	$(call run_suite,node,node --no-concurrent-recompilation --experimental-vm-modules --test app/tests/ service-standin/tests/,9)

test-e2e:
	$(call run_suite,e2e,node --test --test-concurrency=1 e2e/,9)

test-shell:
	$(call run_suite,shell,xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- bash e2e/shell/run.sh,9)

# The DXF reader under libFuzzer (not part of make test). FUZZ_SECONDS=600 by default.
FUZZ_SECONDS ?= 600
FUZZ_DIR := $(B)/fuzz
fuzz-dxf: deps $(FUZZ_DIR)/dxf_read_fuzz
	@mkdir -p $(FUZZ_DIR)/corpus engine/fuzz/crashes
	@$(FUZZ_DIR)/dxf_read_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=10 \
	  -dict=engine/fuzz/dxf.dict -artifact_prefix=engine/fuzz/crashes/ \
	  $(FUZZ_DIR)/corpus engine/tests/sheet/fixtures/dxf

# The project-file reader and the command line's argument reading under
# libFuzzer (not part of make test), FUZZ_SECONDS each. The whole engine is
# built once with the sanitizers into an archive every target links.
FUZZ_CXX := $(shell command -v ccache) clang++-14 -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer-no-link,address,undefined \
  -fno-sanitize-recover=undefined -DFMT_HEADER_ONLY -Iengine/include -Iengine/src -Iengine/wasm -Iengine/cli
FUZZ_ENGINE_SOURCES := $(shell find engine/src -name '*.cpp') $(wildcard engine/wasm/entries*.cpp) \
  $(filter-out engine/cli/main.cpp,$(wildcard engine/cli/*.cpp))
FUZZ_OBJECTS := $(patsubst %.cpp,$(FUZZ_DIR)/obj/%.o,$(FUZZ_ENGINE_SOURCES))
$(FUZZ_DIR)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	@$(FUZZ_CXX) -MMD -c $< -o $@
-include $(FUZZ_OBJECTS:.o=.d)
$(FUZZ_DIR)/engine.a: $(FUZZ_OBJECTS)
	@rm -f $@ && ar rcs $@ $^
$(FUZZ_DIR)/%_fuzz: engine/fuzz/%_fuzz.cpp $(FUZZ_DIR)/engine.a
	@$(FUZZ_CXX) -fsanitize=fuzzer $< $(FUZZ_DIR)/engine.a -lpolyclipping -o $@
# The DXF reader needs only the areas below the sheet's.
FUZZ_SHEET_OBJECTS := $(filter $(FUZZ_DIR)/obj/engine/src/base/% $(FUZZ_DIR)/obj/engine/src/sheet/%,$(FUZZ_OBJECTS))
$(FUZZ_DIR)/sheet.a: $(FUZZ_SHEET_OBJECTS)
	@rm -f $@ && ar rcs $@ $^
$(FUZZ_DIR)/dxf_read_fuzz: engine/fuzz/dxf_read_fuzz.cpp $(FUZZ_DIR)/sheet.a
	@$(FUZZ_CXX) -fsanitize=fuzzer $< $(FUZZ_DIR)/sheet.a -o $@

fuzz-project: deps native $(FUZZ_DIR)/project_read_fuzz $(FUZZ_DIR)/cli_args_fuzz
	@mkdir -p $(FUZZ_DIR)/project-corpus $(FUZZ_DIR)/cli-corpus
	@# Seeds within -max_len: a longer one would be cut to an unreadable start.
	@test -s $(FUZZ_DIR)/project-corpus/seed-duct.json || \
	  $(B)/bin/sheetmetal-cli duct-set 1 > $(FUZZ_DIR)/project-corpus/seed-duct.json
	@test -s $(FUZZ_DIR)/project-corpus/seed-flat.json || \
	  $(B)/bin/sheetmetal-cli flat-set 1 > $(FUZZ_DIR)/project-corpus/seed-flat.json
	@test -s $(FUZZ_DIR)/project-corpus/seed-squares.json || \
	  $(B)/bin/sheetmetal-cli squares 2 10 > $(FUZZ_DIR)/project-corpus/seed-squares.json
	@$(FUZZ_DIR)/project_read_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 \
	  -artifact_prefix=engine/fuzz/project-crashes/ $(FUZZ_DIR)/project-corpus
	@printf 'figure\0t1\0--tau\00.5' > $(FUZZ_DIR)/cli-corpus/seed-figure
	@printf 'program\0t1\0--unit\0mm\0t1_Cm=600\0--kerf\0001' > $(FUZZ_DIR)/cli-corpus/seed-program
	@$(FUZZ_DIR)/cli_args_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=256 -timeout=20 -dict=engine/fuzz/cli.dict \
	  -artifact_prefix=engine/fuzz/cli-crashes/ $(FUZZ_DIR)/cli-corpus

# STANDIN=1: the local service stand-in; with a display, over HTTPS with the
# shell's test host pointed at it, else page and service together on 127.0.0.1:8000.
run: build
	@if [ -n "$(STANDIN)" ] && [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ -x $(B)/bin/shell_test_host ]; then \
	  exec node service-standin/with-shell.js; \
	elif [ -n "$(STANDIN)" ]; then exec node service-standin/server.js --port 8000; \
	elif [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] && [ -x $(B)/bin/sheetmetal ]; then exec $(B)/bin/sheetmetal; \
	else $(MAKE) --no-print-directory serve; fi

serve:
	@node config/static-server.js app 8000

clean:
	rm -rf $(B) app/engine

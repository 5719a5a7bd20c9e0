# Top-level entry points. Every target first makes sure the Debian packages
# the build needs are present, then configures and builds in build/.

PACKAGES := build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev libgif-dev \
            libgtest-dev libgmock-dev libbenchmark-dev unifont \
            libx11-dev xvfb xdotool clang libclang-rt-14-dev \
            desktop-file-utils mandoc lintian file openbox emscripten
BUILD    := build
WEB      := build-web
# emscripten's tools find their Node modules (acorn) here.
export NODE_PATH := /usr/share/nodejs
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30

.PHONY: all deps configure build web run run-en run-classic test bench sanitize fuzz soak clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset default

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The WebAssembly build in build-web/: the page and morvanel-render.js for
# Node (node --no-experimental-fetch build-web/morvanel-render.js --help).
web: deps
	@[ -f $(WEB)/build.ninja ] || cmake --preset web
	@cmake --build $(WEB) -j $(JOBS)

run: build
	./$(BUILD)/programs/morvanel

run-en: build
	./$(BUILD)/programs/morvanel-en

run-classic: build
	./$(BUILD)/programs/morvanel-classic

# The web tests compare the native build with the web build, so both are built.
test: build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package build/morvanel_<version>_amd64.deb (CPack).
package: build
	cmake --build $(BUILD) --target package

bench: build
	./$(BUILD)/bench/morvanel-bench

sanitize: deps
	@[ -f build-sanitize/build.ninja ] || cmake --preset sanitize
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets built with clang (ASan + UBSan) in build-fuzz/, each run
# for FUZZ_SECONDS from the seeds in fuzz/corpus/.
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(CURDIR)/build-fuzz JOBS=$(JOBS) fuzz/run-fuzzers

# The full soak: 100 000 seeded pictures through morvanel-render on all
# cores, and a session of 5000 pictures with keys typed at random.
soak: build
	soak/run-soak --render $(BUILD)/programs/morvanel-render --soak $(BUILD)/soak/morvanel-soak

clean:
	rm -rf $(BUILD) $(WEB) build-sanitize build-fuzz

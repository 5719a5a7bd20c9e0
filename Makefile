# Top-level entry points. Every target first makes sure the Debian packages
# it needs are present, then configures and builds in build/.

# What building and running the programs needs (make run) ...
RUN_PACKAGES  := build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev libgif-dev \
                 unifont libx11-dev libxext-dev
# ... and what only the tests, benchmarks, fuzzing, the web build and the
# package need on top (make test and the others).
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool clang libclang-rt-14-dev \
                 desktop-file-utils mandoc lintian file openbox emscripten chromium firefox-esr
BUILD    := build
WEB      := build-web
# emscripten's tools find their Node modules (acorn) here.
export NODE_PATH := /usr/share/nodejs
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30

PORT     ?= 8080
# The address the site is published at, for the link preview's image
# (make web SITE_URL=https://example.org/morvanel/); empty: no image.
SITE_URL ?=

.PHONY: all deps deps-test configure configure-test build web serve-web node-packages run run-en run-classic test dev bench bench-web sanitize tsan fuzz soak clean

all: build

# Installs the missing ones of the packages named in $(1).
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(RUN_PACKAGES))

deps-test: deps
	$(call install_missing,$(TEST_PACKAGES))

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset default

# A build directory configured before the test packages were there has no
# tests yet: configure it again.
configure-test: deps-test
	@[ -f $(BUILD)/build.ninja ] && [ -f $(BUILD)/tests/CTestTestfile.cmake ] || cmake --preset default

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The WebAssembly build in build-web/: the site in build-web/site/ (the page
# and the modules it loads, the folder to publish) and, beside it,
# morvanel-render.js for Node (node --no-experimental-fetch
# build-web/morvanel-render.js --help).
web: deps-test
	@[ -f $(WEB)/build.ninja ] || cmake --preset web -DMORVANEL_SITE_URL="$(SITE_URL)"
	@[ "$$(sed -n 's/^MORVANEL_SITE_URL:STRING=//p' $(WEB)/CMakeCache.txt)" = "$(SITE_URL)" ] || \
	  cmake $(WEB) -DMORVANEL_SITE_URL="$(SITE_URL)"
	@cmake --build $(WEB) -j $(JOBS)

# The site on this machine only: http://127.0.0.1:$(PORT)/ (make serve-web PORT=9000).
serve-web: web
	node tools/serve-web.js $(WEB)/site $(PORT)

# The browser tests' tooling from npm, as package-lock.json pins it:
# puppeteer-core, which drives Debian's chromium and downloads no browser.
# Debian's npm only where no npm came with Node.
node-packages: deps-test
	@command -v npm >/dev/null || { \
	  if [ "$$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm; }
	@[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund

run: build
	./$(BUILD)/programs/morvanel

run-en: build
	./$(BUILD)/programs/morvanel-en

run-classic: build
	./$(BUILD)/programs/morvanel-classic

# The web tests compare the native build with the web build, so both are built.
test: configure-test web node-packages
	@cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && { ctest --output-on-failure -j $(JOBS); status=$$?; $(CURDIR)/tests/skipped-reasons; exit $$status; }

# The Debian package build/morvanel_<version>_amd64.deb (CPack).
package: configure-test
	cmake --build $(BUILD) --target package

# The benchmarks, then the render tool against a build of an earlier
# commit (bench/compare-base: one thread and all cores, min and median) and
# the worker pool's scaling over 1 to all workers (bench/pool-scaling).
bench: configure-test
	@cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/bench/morvanel-bench
	JOBS=$(JOBS) bench/compare-base --only desktop
	JOBS=$(JOBS) bench/pool-scaling
	bench/window-cpu $(BUILD)/programs/morvanel-en

# The web build against the desktop build: equal cells over a thousand
# seeded pictures, and the time per picture of each; then the page's
# gallery in Chromium.
bench-web: configure-test web node-packages
	@cmake --build $(BUILD) -j $(JOBS)
	node bench/web/precision.mjs $(BUILD)/bench/web/morvanel-grids $(WEB)/bench/web/morvanel-grids.js
	JOBS=$(JOBS) bench/compare-base --only web
	node bench/web/gallery.js
	node bench/web/rest.js

# Everything, tests and benchmarks included, built in build-dev/ with the
# warnings as errors (the dev preset); nothing is run.
dev: deps-test
	@[ -f build-dev/build.ninja ] || cmake --preset dev
	cmake --build build-dev -j $(JOBS)

sanitize: deps-test
	@[ -f build-sanitize/build.ninja ] || cmake --preset sanitize
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 ctest --output-on-failure -j $(JOBS)

# The render tool and its tests built with ThreadSanitizer in build-tsan/:
# the worker pool, the job queue and the result order.
tsan: deps-test
	@[ -f build-tsan/build.ninja ] || cmake --preset tsan
	cmake --build build-tsan -j $(JOBS) --target render_tests morvanel-render
	TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/render/render_tests

# libFuzzer targets built with clang (ASan + UBSan) in build-fuzz/, each run
# for FUZZ_SECONDS from the seeds in fuzz/corpus/.
fuzz: deps-test
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(CURDIR)/build-fuzz JOBS=$(JOBS) fuzz/run-fuzzers

# The full soak: 100 000 seeded pictures through morvanel-render on all
# cores, and a session of 5000 pictures with keys typed at random.
soak: configure-test
	@cmake --build $(BUILD) -j $(JOBS)
	soak/run-soak --render $(BUILD)/programs/morvanel-render --soak $(BUILD)/soak/morvanel-soak

clean:
	rm -rf $(BUILD) $(WEB) build-sanitize build-tsan build-fuzz

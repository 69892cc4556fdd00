# Everyday commands. The builds themselves are the CMake presets in
# CMakePresets.json: host (tests and tools), host-sanitize (the same under
# AddressSanitizer and UndefinedBehaviorSanitizer), host-tsan (the drawing core
# on several threads under ThreadSanitizer), win32 (the release), win64, web (the
# web page).
PRESETS := host win32 win64 web
ALL_PRESETS := $(PRESETS) host-sanitize host-tsan
JOBS ?= 2
RENDER := build/host/pelcor-render

.PHONY: all deps deps-wine32 build test soak run run-native bench docs dist deb source clean $(addprefix build-,$(ALL_PRESETS))
# One preset at a time; each build already uses $(JOBS) jobs.
.NOTPARALLEL:

all: build

deps:
	@tools/ensure-packages.sh

# Wine's 32-bit side under qemu-i386, for the release exe's end-to-end tests
# only: `make run` does without it, and new Wine prefixes stay quick there.
# Where it cannot be set up, the tests of the release exe say why and fail.
deps-wine32: deps
	-@tools/ensure-wine32.sh

build: $(addprefix build-,$(PRESETS))

# Configured once; after that `cmake --build` runs CMake again by itself
# when a CMakeLists.txt changes. A changed CMakePresets.json configures anew.
build/%/Makefile: CMakePresets.json | deps
	cmake --preset $*
	@touch $@

$(addprefix build-,$(ALL_PRESETS)): build-%: deps build/%/Makefile
	cmake --build --preset $* -j $(JOBS)

# Every test, then the unit tests once more under the sanitizers, and the
# drawing core on several threads under ThreadSanitizer. The Wine
# prefix the end-to-end tests share is made in the background while the
# presets build (minutes under emulation, which the first Wine test would
# otherwise wait for); a test waits on the prefix's lock until it is ready.
WINE_PREFIX := build/host/e2e/prefix
test: deps-wine32
	@mkdir -p $(dir $(WINE_PREFIX))
	@tools/make-wine-prefix.py $(WINE_PREFIX) $(WINE_PREFIX).log >/dev/null 2>&1 &
	$(MAKE) build build-host-sanitize build-host-tsan
	ctest --preset host -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)
	ctest --preset host-tsan -j $(JOBS)

# The long soak: 30 runs of the exe on two monitors, every way of ending in
# turn (several minutes). Registered for the CTest configuration "soak" only,
# so `make test` leaves it out.
soak: build-host build-win64
	ctest --preset host -C soak -L '^soak$$' --verbose

run: build-win64
	tools/run-under-wine.sh

# The native program: on $$WAYLAND_DISPLAY or $$DISPLAY when there is one;
# otherwise on the same two virtual X monitors as `make run`, saving
# build/screenshots/native-monitor-N-WxH.png, and on a headless sway with
# two outputs, one at scale 2, saving build/screenshots/wayland-OUTPUT-WxH.png;
# each run is ended with Esc.
run-native: build-host
	@if [ -n "$$WAYLAND_DISPLAY" ] || [ -n "$$DISPLAY" ]; then \
	  build/host/bin/pelcor; \
	else \
	  /usr/bin/python3 -B tests/e2e/native_e2e.py capture --pelcor build/host/bin/pelcor --out build/screenshots && \
	  /usr/bin/python3 -B tests/wayland/wayland_e2e.py capture --pelcor build/host/bin/pelcor --out build/screenshots; \
	fi

# The web page, one self-contained file: build/web/pelcor.html.
.PHONY: web run-web
web: build-web
	@echo "build/web/pelcor.html: $$(stat -c %s build/web/pelcor.html) bytes"

# The page in $$BROWSER (Chromium unless set) on $$DISPLAY; without a
# display, headless Chromium shows it full screen on two screens and saves
# build/screenshots/web-WxH-ratio-R.png.
run-web: build-web
	@if [ -n "$$DISPLAY" ]; then \
	  $${BROWSER:-chromium} build/web/pelcor.html; \
	else \
	  /usr/bin/python3 -B tests/web/web_e2e.py capture --page build/web/pelcor.html --out build/screenshots; \
	fi

# Speed and memory, each against a floor measured in the same run; prints
# the figures and whether the goals are met, and never fails on them.
bench: build-host build-win64 build-web
	/usr/bin/python3 -B bench/run.py

# The pictures of the pattern in README.md.
docs: build-host
	$(RENDER) --size 1920x1080 --out docs/pattern-landscape-1920x1080.png
	$(RENDER) --size 1080x1920 --out docs/pattern-portrait-1080x1920.png

# The release zip: build/dist/pelcor-VERSION-win32.zip.
dist: build-win32
	tools/make-dist.sh

# The Debian package of the native program, checked by lintian:
# build/dist/pelcor_VERSION_amd64.deb.
deb: build-host
	tools/make-deb.sh build/host build/dist

# The source tarball of the last commit, for the recipes in packaging/:
# build/dist/pelcor-VERSION.tar.gz.
source:
	tools/make-source.sh build/dist

clean:
	rm -rf build

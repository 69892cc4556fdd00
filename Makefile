# Everyday commands. The builds themselves are the CMake presets in
# CMakePresets.json: host (tests and tools), win32 (the release), win64.
PRESETS := host win32 win64
JOBS ?= 2

.PHONY: all deps build test run clean $(addprefix build-,$(PRESETS))
# One preset at a time; each build already uses $(JOBS) jobs.
.NOTPARALLEL:

all: build

deps:
	@tools/ensure-packages.sh

build: $(addprefix build-,$(PRESETS))

# Configured once; after that `cmake --build` runs CMake again by itself
# when a CMakeLists.txt changes. A changed CMakePresets.json configures anew.
build/%/Makefile: CMakePresets.json | deps
	cmake --preset $*
	@touch $@

$(addprefix build-,$(PRESETS)): build-%: deps build/%/Makefile
	cmake --build --preset $* -j $(JOBS)

test: build
	ctest --preset host -j $(JOBS)

run: build-win64
	tools/run-under-wine.sh

clean:
	rm -rf build

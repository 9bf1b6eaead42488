# Front door of the build: each target installs what it is missing, then
# drives CMake through its presets.
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all deps build test bench clean

all: build

deps:
	@scripts/install-deps.sh build test

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

bench:
	@scripts/install-deps.sh build bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	scripts/bench.sh build/bench

clean:
	rm -rf build

# Front door of the build: each target installs what it is missing, then
# drives CMake through its presets.
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps.sh build test

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

run: build
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "make run: no display to open the window on (DISPLAY is not set); run it on a desktop or under xvfb-run" >&2; \
	  exit 1; \
	fi
	$(BUILD_DIR)/keycheck

test: build
	ctest --preset $(PRESET)

bench:
	@scripts/install-deps.sh build bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	scripts/bench.sh build/bench

clean:
	rm -rf build

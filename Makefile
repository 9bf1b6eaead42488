# Front door of the build: each target installs what it is missing, then
# drives CMake through its presets.
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all deps build run test test-asan bench fuzz lint package reproducible autopkgtest clean

all: build

deps:
	@scripts/install-deps.sh build test

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

# The window alone, with what building and running it need and not what
# the tests need.
run:
	@scripts/install-deps.sh build run
	cmake --preset run >/dev/null
	cmake --build --preset run
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "make run: no display to open the window on (DISPLAY is not set); run it on a desktop or under xvfb-run" >&2; \
	  exit 1; \
	fi
	build/run/keycheck

test: build
	ctest --preset $(PRESET)

bench:
	@scripts/install-deps.sh build bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	scripts/bench.sh build/bench

clean:
	rm -rf build

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	$(MAKE) test PRESET=asan

# Each libFuzzer target for FUZZ_SECONDS (60 by default).
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh build fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS)

# clang-tidy and cppcheck over the project's sources.
lint:
	@scripts/install-deps.sh lint
	$(MAKE) build PRESET=ci
	scripts/lint.sh build/ci

# The Debian packages (keycheck and keycheck-dbgsym, with the source
# package) built by dpkg-buildpackage in build/package, and checked.
package:
	@scripts/install-deps.sh build test package
	scripts/build-package.sh . build/package
	scripts/check-package.sh build/package/keycheck_$$(dpkg-parsechangelog -S Version)_$$(dpkg --print-architecture).changes

# The binary packages built twice, from two clones at other paths, under
# another umask, TZ and LC_ALL, and compared member by member.
reproducible:
	@scripts/install-deps.sh build package
	scripts/check-reproducible.sh .

# The package's autopkgtest (debian/tests) in a throwaway Debian of the
# host's release (or SUITE) that debootstrap makes in a temporary folder;
# needs root. It tests what make
# package left in build/package, and runs make package first when there
# is nothing there.
autopkgtest:
	@scripts/install-deps.sh package autopkgtest
	changes=build/package/keycheck_$$(dpkg-parsechangelog -S Version)_$$(dpkg --print-architecture).changes && \
	  { [ -f "$$changes" ] || $(MAKE) package; } && \
	  scripts/run-autopkgtest.sh "$$changes"

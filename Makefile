# The two entry points for a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
RUN_DIR ?= run
# -O2 without debug info: the same code the benchmarks were measured with, and a shorter CI build.
BUILD_TYPE ?= Release
# Warnings fail the build; WERROR=OFF for a compiler newer than the one the code is checked with.
WERROR ?= ON

.PHONY: deps build test run package clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DTARNWICK_WERROR=$(WERROR)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The Debian package, from the same build folder: $(BUILD_DIR)/tarnwick_<version>_<arch>.deb
package: build
	cd $(BUILD_DIR) && cpack -G DEB

run: build
	@bash scripts/run-window.sh $(BUILD_DIR) $(RUN_DIR)

clean:
	rm -rf $(BUILD_DIR)

# Short verbs over CMake + Ninja. The build folder is configured once (a stamp).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test test-unit test-load ui contract bench lint format clean package

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

ui:
	@scripts/build-ui $(BUILD)

# The page's files made from the contract description (contract/), written anew into
# ui/src/native/generated after a change of the description; they are checked in.
contract:
	node tools/generate_contract.mjs --ui ui/src/native/generated

# The page is built before CMake configures, since the build embeds its files.
build: deps
	@scripts/build-ui $(BUILD)
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	exec $(BUILD)/dovrenik

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'display|blackbox'

# The display, browser and black-box tests ROUNDS times beside a full CPU load; every
# failure is printed with its output. Not part of `make test`.
ROUNDS ?= 10
test-load: build
	@JOBS=$(JOBS) scripts/test-load $(BUILD) $(ROUNDS)

# The template search is compared with OpenCV's on the screens its benchmark writes. A
# figure over its limit is printed so and does not keep the benchmarks after it from running.
bench: export DOVRENIK_BENCH_SCREENS = $(abspath $(BUILD))/bench/screens
bench: build
	@scripts/install-bench-deps
	cmake --build $(BUILD) --target benches -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true
	-@bench/opencv_compare.py
	-@bench/mcp_hostile_bench.py $(BUILD)/dovrenik-driver
	-@node bench/page/script_editor_bench.mjs
	-@node bench/page/macro_view_bench.mjs
	-@node bench/page/capture_bench.mjs
	-@node bench/page/sidebar_bench.mjs
	-@tests/platform/x11/run-with-x node bench/page/app_page_bench.mjs $(BUILD)/dovrenik
	-@tests/platform/x11/run-with-x node bench/page/replay_bench.mjs $(BUILD)/dovrenik
	-@tests/platform/x11/run-with-x node bench/page/stop_bench.mjs $(BUILD)/dovrenik $(BUILD)/dovrenik-driver $(BUILD)/bench/input_watch
	-@tests/platform/x11/run-with-x node bench/page/window_cost_bench.mjs $(BUILD)/dovrenik $(BUILD)/bench/bare_webview

# The Debian package build/dovrenik_<version>_amd64.deb (apt install ./build/dovrenik_…).
package: build
	cd $(BUILD) && cpack -G DEB

format:
	find src tests bench tools -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

# The page's files against the contract description and the events src/ sends, ESLint
# (ui/eslint.config.js: rules and the page's layers) and the JSDoc types (ui/jsconfig.json)
# over the page, then the formatting of every source and clang-tidy (.clang-tidy) over src/
# and its headers with the build's compile commands (scripts/clang-tidy-sources), after
# making the headers that src/ includes from the build folder, so that it needs no build
# before it; any finding fails.
lint: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) --target generated_headers
	node tools/generate_contract.mjs --check
	cd ui && npx --no-install eslint --max-warnings 0 .
	cd ui && npx --no-install tsc --noEmit --checkJs -p jsconfig.json
	find src tests bench tools -name '*.cpp' -o -name '*.hpp' | xargs clang-format --dry-run --Werror
	scripts/clang-tidy-sources $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)

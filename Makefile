# Set-up, build and test in one place; `make test` and `make demo` are all a fresh machine needs.
PYTHON ?= python3
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_TESTS := build/tests
BUILD_ASAN := build/asan
BUILD_BENCH := build/bench
BUILD_FUZZ := build/fuzz
FUZZ_SECONDS ?= 60
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# Rebuilds after a branch switch, and several work trees, share objects through ccache when it is there.
CMAKE_GEN += $(shell command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")

.PHONY: all bootstrap install layers cxx-test py-test golden test demo asan fuzz soak bench bench-chktex bench-server fix-check screenshot format format-check clean

all: install

bootstrap:
	@PYTHON=$(PYTHON) ./scripts/bootstrap.sh

install: bootstrap
	$(PYTHON) -m pip install -q --no-build-isolation .

cxx-test: bootstrap
	cmake -S . -B $(BUILD_TESTS) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_BUILD_TESTS=ON -DKVT_WERROR=ON
	cmake --build $(BUILD_TESTS) -j $(JOBS)
	ctest --test-dir $(BUILD_TESTS)/kvtlint-core --output-on-failure -j $(JOBS)
	ctest --test-dir $(BUILD_TESTS)/fuzz --output-on-failure -j $(JOBS)

# Rewrites the renderers' golden files from the current build (the SARIF logs
# list every rule, so a new rule changes them); review them with git diff.
golden:
	cmake --build $(BUILD_TESTS) -j $(JOBS) --target kvtlint_core_tests
	KVT_UPDATE_GOLDEN=1 ctest --test-dir $(BUILD_TESTS)/kvtlint-core -R 'Render\.(WholeLogs|WholeDocuments|AuthorPages|ReviewerPages)'
	git diff --stat -- kvtlint-core/tests/golden

py-test: install
	$(PYTHON) -m pytest -q tests

layers:
	$(PYTHON) scripts/check_layers.py

test: layers cxx-test py-test

asan: bootstrap
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKVT_BUILD_TESTS=ON -DKVT_WERROR=ON -DKVT_SANITIZE=ON -DKVT_BUILD_CLI=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_ASAN)/kvtlint-core --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_ASAN)/fuzz --output-on-failure -j $(JOBS)

# Coverage-guided fuzzing with libFuzzer (needs clang): every target for
# FUZZ_SECONDS each; crash inputs land in $(BUILD_FUZZ)/artifacts/<target>/.
fuzz: bootstrap
	./scripts/bootstrap_fuzz.sh
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=None \
	  "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" -DKVT_BUILD_FUZZ=ON -DKVT_BUILD_CLI=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/fuzz.sh $(BUILD_FUZZ)

# 100,000 renders in one process; fails when the resident memory keeps growing.
soak: install
	$(PYTHON) tests/soak.py

demo: install
	@if command -v kvt-lint >/dev/null 2>&1 && [ -f examples/paper.tex ]; then \
	  cd examples && kvt-lint . || true; \
	else \
	  $(PYTHON) -c "import kvtlint; print(kvtlint.version())"; \
	fi

bench: bootstrap
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKVT_BUILD_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	$(BUILD_BENCH)/bench/kvt_bench

# kvt-lint against chktex on real manuscripts (downloads them at each run).
bench-chktex: bootstrap
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKVT_BUILD_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target kvt-lint
	KVT_LINT=$(BUILD_BENCH)/kvt-lint ./bench/vs_chktex.sh

# The language server: edit-to-diagnostics latency at 100 KB and 1 MB against
# re-running the command, and resident memory over 10,000 edits.
bench-server: bootstrap
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKVT_BUILD_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target kvt-lint
	$(PYTHON) bench/server_latency.py --kvt-lint $(BUILD_BENCH)/kvt-lint

# Real papers compiled with pdflatex before and after kvt-lint --fix (downloads
# them at each run); FIX_CHECK_ARGS=--ci checks the CI set only.
fix-check: bootstrap
	cmake -S . -B $(BUILD_TESTS) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_BUILD_TESTS=ON -DKVT_WERROR=ON
	cmake --build $(BUILD_TESTS) -j $(JOBS) --target kvt-lint
	python3 scripts/fix_check.py --kvt-lint $(BUILD_TESTS)/kvt-lint $(FIX_CHECK_ARGS)

screenshot: install
	./examples/screenshot.sh

format:
	find kvtlint-core binding cli bench fuzz -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

format-check:
	find kvtlint-core binding cli bench fuzz -name '*.cpp' -o -name '*.hpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build

# Wraps CMake. `make test` and `make run ARGS='…'` install every missing package first (what the
# tests need too); `make install` only what building and running need, `make deb` that and the
# packaging tools (scripts/install-deps.sh names the groups).
MAKEFLAGS += --no-print-directory
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_TYPE ?= RelWithDebInfo
BENCH_BUILD ?= build-bench
BENCH_ARGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: deps build build-asan test test-plain test-asan run bench fuzz pot format clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# Every test, in a plain build and again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-asan

run: build
	@./$(BUILD)/quillmark $(ARGS)

# One table: our engine beside PCRE2 and std::wregex, whole runs of the tool beside /bin/true.
# BENCH_ARGS go to Google Benchmark, e.g. BENCH_ARGS=--benchmark_min_time=0.1
bench:
	@scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target quillmark-bench
	@./$(BENCH_BUILD)/bench/quillmark-bench $(BENCH_ARGS)

# Each libFuzzer target for FUZZ_SECONDS seconds (clang, address and undefined-behaviour sanitizers).
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz-pattern fuzz-command-line fuzz-config fuzz-history
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The message template po/quillmark.pot made afresh from the sources and merged into every
# catalogue po/<lang>.po, and the manual page's po/man/quillmark.1.pot from doc/quillmark.1.scd
# into every po/man/<lang>.po; `make test` fails until the templates are current and each
# catalogue is complete.
pot:
	@scripts/update-pot.sh

# Lays out every C++ source and header of the project as .clang-format says (clang-format from
# the build group). Nothing checks the layout; this only applies it.
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)

# Installing. `make install` builds the tool and installs it with everything that goes with it
# (cmake/install.cmake says what goes where) below PREFIX (default /usr/local), inside DESTDIR
# when given. `make uninstall` removes exactly the files that the last `make install` wrote
# (DESTDIR included), as it listed them in $(INSTALLED). `make deb` builds the Debian packages
# quillmark and quillmark-eds (CPack; everything under /usr) in $(DEB_BUILD)/ with Debian's
# hardening flags, and checks them with lintian.
PREFIX    ?= /usr/local
DEB_BUILD ?= build-deb
INSTALLED ?= $(BUILD)/installed-files.txt

.PHONY: install uninstall deb

install:
	@scripts/install-deps.sh build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target quillmark quillmark-docs
	@DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'
	@awk -v destdir='$(DESTDIR)' '{ print destdir $$0 }' $(BUILD)/install_manifest.txt >'$(INSTALLED)'

uninstall:
	@cmake -DMANIFEST='$(INSTALLED)' -P cmake/uninstall.cmake

deb:
	@scripts/install-deps.sh deb
	@cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS) -DNDEBUG" \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS) -DNDEBUG" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD) -j$(JOBS) --target quillmark quillmark-docs
	@rm -f $(DEB_BUILD)/quillmark_*.deb $(DEB_BUILD)/quillmark-eds_*.deb
	@cd $(DEB_BUILD) && cpack -G DEB >/dev/null
	@lintian --fail-on error,warning --display-info $(DEB_BUILD)/quillmark_*.deb $(DEB_BUILD)/quillmark-eds_*.deb
	@ls $(DEB_BUILD)/quillmark_*.deb $(DEB_BUILD)/quillmark-eds_*.deb

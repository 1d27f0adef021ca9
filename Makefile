# Wraps CMake. `make test` and `make run ARGS='…'` install every missing package first (what the
# tests need too); `make install` only what building and running the tool need, `make deb` that and
# every Build-Depends of debian/control (scripts/install-deps.sh names the groups).
MAKEFLAGS += --no-print-directory
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_TYPE ?= RelWithDebInfo
# More options for every CMake configure below, e.g. CMAKE_OPTIONS=-DCMAKE_CXX_COMPILER=clang++
CMAKE_OPTIONS ?=
BENCH_BUILD ?= build-bench
BENCH_ARGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: deps build build-asan test test-plain test-asan run bench fuzz pot format clean

deps:
	@scripts/install-deps.sh

# The developers' tree: the tool and every test.
configure-build = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) -DBUILD_TESTING=ON -DQM_EDS=ON -DQM_AKONADI=ON \
  $(CMAKE_OPTIONS) >/dev/null

build: deps
	@$(configure-build)
	@cmake --build $(BUILD) -j$(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DBUILD_TESTING=ON -DQM_EDS=ON -DQM_AKONADI=ON \
	  $(CMAKE_OPTIONS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# Every test, in a plain build and again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-asan

# The tool and its modules alone, in the developers' tree.
run: deps
	@$(configure-build)
	@cmake --build $(BUILD) -j$(JOBS) --target quillmark
	@./$(BUILD)/quillmark $(ARGS)

# One table: our engine beside PCRE2 and std::wregex, whole runs of the tool beside /bin/true.
# BENCH_ARGS go to Google Benchmark, e.g. BENCH_ARGS=--benchmark_min_time=0.1
bench:
	@scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=ON $(CMAKE_OPTIONS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target quillmark-bench
	@./$(BENCH_BUILD)/bench/quillmark-bench $(BENCH_ARGS)

# Each libFuzzer target for FUZZ_SECONDS seconds (clang, address and undefined-behaviour sanitizers).
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON $(CMAKE_OPTIONS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz-pattern fuzz-command-line fuzz-config fuzz-history
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The message template po/quillmark.pot made afresh from the sources and merged into every
# catalogue po/<lang>.po, and the manual page's po/man/quillmark.1.pot from doc/quillmark.1.scd
# into every po/man/<lang>.po; `make test` fails until the templates are current and each
# catalogue is complete.
pot:
	@scripts/update-pot.sh

# Lays out every C++ source and header of the project as .clang-format says (installs
# clang-format first). Nothing checks the layout; this only applies it.
format:
	@scripts/install-deps.sh format
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(INSTALL_BUILD) $(DEB_BUILD)

# Installing. `make install` builds the tool without its tests (BUILD_TESTING=OFF) in
# $(INSTALL_BUILD)/ and installs it with everything that goes with it (cmake/install.cmake says
# what goes where) below PREFIX (default /usr/local), inside DESTDIR when given. The store for
# evolution-data-server is built when QM_EDS=ON, left out when QM_EDS=OFF, and by default built
# when libecal's development files are installed (they are not in the build group); the store for
# Akonadi likewise with QM_AKONADI and the KF5 development files. It lists in
# $(INSTALLED) the files it wrote and, ending in a slash, the folders it made (from an install
# into a staging folder first: each of its folders that is not there yet). `make uninstall`
# removes those files, then those folders and the package's own (doc/quillmark, lib/quillmark)
# that are left empty.
#
# `make deb` builds the Debian packages quillmark, quillmark-eds and quillmark-akonadi from a clean copy of the
# source (the files git knows, as they are in the work tree) in $(DEB_BUILD)/quillmark/ with
# dpkg-buildpackage, which leaves them and the .changes in $(DEB_BUILD)/, and checks them with
# lintian. DEB_BUILD_OPTIONS=nocheck builds them without running the unit tests.
PREFIX    ?= /usr/local
INSTALL_BUILD ?= build-install
INSTALLED ?= $(INSTALL_BUILD)/installed-files.txt
QM_EDS    ?=
QM_AKONADI ?=
DEB_BUILD ?= build-deb

.PHONY: install uninstall deb

install:
	@scripts/install-deps.sh build
	@eds='$(QM_EDS)'; \
	if [ -z "$$eds" ]; then \
	  if $${PKG_CONFIG:-pkg-config} --exists libecal-2.0 libedataserver-1.2 libical-glib; then eds=ON; else \
	    eds=OFF; echo "make install: without the store for evolution-data-server (libecal's development files are not installed)"; \
	  fi; \
	fi; \
	akonadi='$(QM_AKONADI)'; \
	if [ -z "$$akonadi" ]; then \
	  if cmake --find-package -DNAME=KF5Akonadi -DCOMPILER_ID=GNU -DLANGUAGE=CXX -DMODE=EXIST >/dev/null 2>&1 && \
	     cmake --find-package -DNAME=KF5CalendarCore -DCOMPILER_ID=GNU -DLANGUAGE=CXX -DMODE=EXIST >/dev/null 2>&1; then \
	    akonadi=ON; else \
	    akonadi=OFF; echo "make install: without the store for Akonadi (the KF5 development files are not installed)"; \
	  fi; \
	fi; \
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) -DBUILD_TESTING=OFF -DQM_EDS=$$eds -DQM_AKONADI=$$akonadi \
	  $(CMAKE_OPTIONS) >/dev/null
	@cmake --build $(INSTALL_BUILD) -j$(JOBS)
	@rm -rf $(INSTALL_BUILD)/staged
	@DESTDIR='$(abspath $(INSTALL_BUILD))/staged' cmake --install $(INSTALL_BUILD) --prefix '$(PREFIX)' >/dev/null
	@{ [ -f '$(INSTALLED)' ] && grep '/$$' '$(INSTALLED)'; \
	  cd $(INSTALL_BUILD)/staged && find . -mindepth 1 -type d | sed 's|^\.||' | while read -r dir; do \
	    [ -d '$(DESTDIR)'"$$dir" ] || echo '$(DESTDIR)'"$$dir/"; \
	  done; } | sort -u >$(INSTALL_BUILD)/made-folders.txt
	@rm -rf $(INSTALL_BUILD)/staged
	@DESTDIR='$(DESTDIR)' cmake --install $(INSTALL_BUILD) --prefix '$(PREFIX)'
	@{ awk -v destdir='$(DESTDIR)' '{ print destdir $$0 }' $(INSTALL_BUILD)/install_manifest.txt; \
	  cat $(INSTALL_BUILD)/made-folders.txt; } >'$(INSTALLED)'

uninstall:
	@cmake -DMANIFEST='$(INSTALLED)' -P cmake/uninstall.cmake

deb:
	@scripts/install-deps.sh deb
	@git ls-files >/dev/null || { echo "make deb: builds from the files git knows, in a git work tree"; exit 1; }
	@rm -rf $(DEB_BUILD)/quillmark $(DEB_BUILD)/quillmark_* $(DEB_BUILD)/quillmark-*
	@mkdir -p $(DEB_BUILD)/quillmark
	@git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C $(DEB_BUILD)/quillmark
	@cd $(DEB_BUILD)/quillmark && dpkg-buildpackage -us -uc -b -J$(JOBS)
	@lintian --fail-on error,warning --display-info $(DEB_BUILD)/quillmark_*.changes
	@ls $(DEB_BUILD)/*.deb $(DEB_BUILD)/*.changes

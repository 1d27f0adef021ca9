# Installing and packaging: what `make install`, `make uninstall` and `make deb` put where.
#
# Everything goes below CMAKE_INSTALL_PREFIX through GNUInstallDirs' relative directories, so
# one set of rules serves `cmake --install --prefix /usr/local` (with or without DESTDIR) and
# the Debian package, which CPack installs under /usr.
include(GNUInstallDirs)

# Two packages: quillmark (the tool and its vdir store) and quillmark-eds (the store that writes
# into evolution-data-server, with GLib and libecal behind it), so that the base package stays
# free of them. Whatever names no component belongs to the base
# (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME, set in CMakeLists.txt before any install rule).

# Directories made by the install are 0755 whatever the umask (a package's tree must be).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page is written in scdoc, a small tool made for manual pages alone, and turned into
# roff at build time; the page date comes from the changelog, so a build is reproducible.
# scripts/man-japanese.pl then lets its lines break between Japanese characters and gives each
# Japanese glyph a fallback, so that man shows the page without a warning in every locale. It is
# installed compressed, as Debian policy asks, and man reads it so from any prefix.
find_program(SCDOC scdoc REQUIRED)
find_program(PERL perl REQUIRED)
find_program(GZIP gzip REQUIRED)
set(QM_MAN_JAPANESE ${PROJECT_SOURCE_DIR}/scripts/man-japanese.pl)
set(QM_MAN_SOURCE ${PROJECT_SOURCE_DIR}/doc/quillmark.1.scd)
set(QM_CHANGELOG ${PROJECT_SOURCE_DIR}/doc/changelog)

# The newest changelog entry names this version and the release date.
file(STRINGS ${QM_CHANGELOG} changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^quillmark \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog does not begin with version ${PROJECT_VERSION}: ${changelog_head}")
endif()
foreach(line ${changelog_lines})
  if(line MATCHES "^ -- .*>  (.*)$")
    set(release_date "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
execute_process(COMMAND date -u -d "${release_date}" +%s OUTPUT_VARIABLE QM_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# qm_man_page_commands(VARIABLE SOURCE PAGE): sets VARIABLE to the commands that turn the scdoc
# SOURCE into the roff PAGE and PAGE.gz (paths relative to the build directory or absolute), for
# add_custom_command. Each step is a command of its own, scdoc's output kept in PAGE.scdoc between
# them, so that any one that fails fails the build: in a pipe, sh loses scdoc's status and a
# broken source gave a cut page.
function(qm_man_page_commands variable source page)
  set(${variable}
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QM_RELEASE_EPOCH} ${SCDOC} < ${source} > ${page}.scdoc
      COMMAND ${PERL} ${QM_MAN_JAPANESE} < ${page}.scdoc > ${page}
      COMMAND ${CMAKE_COMMAND} -E rm ${page}.scdoc
      COMMAND ${GZIP} -9nf -k ${page}
      PARENT_SCOPE)
endfunction()

qm_man_page_commands(english_page_commands ${QM_MAN_SOURCE} quillmark.1)
add_custom_command(
  OUTPUT quillmark.1 quillmark.1.gz
  ${english_page_commands}
  DEPENDS ${QM_MAN_SOURCE} ${QM_CHANGELOG} ${QM_MAN_JAPANESE}
  COMMENT "Writing the manual page quillmark(1)"
  VERBATIM)
# The page in every language that has a catalogue po/man/<lang>.po: po4a writes the translated
# source man/<lang>/quillmark.1.scd from it (po/man/po4a.cfg), and the page is made from that as
# above. The catalogues' check (tests/po/catalogues_test.sh) makes sure each is current and complete.
find_program(PO4A po4a REQUIRED)
set(QM_MAN_CONFIG ${PROJECT_SOURCE_DIR}/po/man/po4a.cfg)
file(GLOB QM_MAN_CATALOGUES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/man/*.po)
set(QM_TRANSLATED_PAGES)
foreach(catalogue ${QM_MAN_CATALOGUES})
  get_filename_component(language ${catalogue} NAME_WE)
  set(page man/${language}/quillmark.1)
  qm_man_page_commands(page_commands ${page}.scd ${page})
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    # --force: whether the page is out of date is for DEPENDS to say; po4a's own judgement kept
    # a stale translation.
    COMMAND ${PO4A} --quiet --force --no-update --srcdir ${PROJECT_SOURCE_DIR} --destdir ${PROJECT_BINARY_DIR}
            ${QM_MAN_CONFIG}
    ${page_commands}
    DEPENDS ${QM_MAN_SOURCE} ${catalogue} ${QM_MAN_CONFIG} ${QM_CHANGELOG} ${QM_MAN_JAPANESE}
    COMMENT "Writing the manual page quillmark(1) in ${language}"
    VERBATIM)
  list(APPEND QM_TRANSLATED_PAGES ${page}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
endforeach()
add_custom_command(
  OUTPUT changelog.gz
  COMMAND ${GZIP} -9n -c ${QM_CHANGELOG} > changelog.gz
  DEPENDS ${QM_CHANGELOG}
  VERBATIM)
add_custom_target(quillmark-docs ALL DEPENDS quillmark.1.gz ${QM_TRANSLATED_PAGES} changelog.gz)

install(TARGETS quillmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The store modules, where the binary looks for them (host/item_store.h).
# Mode 0644 as Debian wants for shared objects: they are loaded, never run.
set(module_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS quillmark_vdir_store LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillmark PERMISSIONS ${module_mode}
        COMPONENT base)
install(TARGETS quillmark_eds_store LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillmark PERMISSIONS ${module_mode}
        COMPONENT eds)
# KDE's calendar (Akonadi): a component of its own, for the package quillmark-akonadi, with Qt
# and KDE's libraries behind it.
if(QM_AKONADI)
  install(TARGETS quillmark_akonadi_store LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillmark
          PERMISSIONS ${module_mode} COMPONENT akonadi)
endif()
# The desktop notification's module (host/notification.h), beside the stores.
install(TARGETS quillmark_notify LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillmark PERMISSIONS ${module_mode}
        COMPONENT base)
# What only the packages carry (EXCLUDE_FROM_ALL: CPack installs it, `make install` does not):
# quillmark-eds's own copyright and changelog.
install(FILES doc/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillmark-eds
        COMPONENT eds EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/quillmark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/quillmark.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quillmark)
# zsh and fish find their completions in these directories under /usr (for another prefix, zsh
# needs it in fpath; fish looks in every directory of XDG_DATA_DIRS).
install(FILES data/_quillmark DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES data/quillmark.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES README.md doc/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The desktop entry: a launcher that asks for the line in a window, with its icon.
install(FILES data/quillmark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/quillmark.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian packages: the same files under /usr; each one's Depends computed by dpkg-shlibdeps
# from the shared libraries its binary or modules link.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL base eds)
set(CPACK_DEBIAN_BASE_PACKAGE_NAME quillmark)
set(CPACK_DEBIAN_EDS_PACKAGE_NAME quillmark-eds)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Each package's description is its component's: the synopsis, then the text. (CPack would put a
# CPACK_PACKAGE_DESCRIPTION_SUMMARY before both.)
set(QM_PACKAGE_SUMMARY "add one calendar appointment or task from one line")
set(CPACK_PACKAGE_DESCRIPTION "Quillmark registers one appointment or one task per run from one compact
line: options such as /c (confirm first), dates written as runs of two-digit
pairs, a subject and a location. Each item is written as one iCalendar file
into a vdir collection that khal, todoman and vdirsyncer read. Its messages
are in Japanese, or in English where the user's language asks for it.")
set(QM_DEB_MAINTAINER "Quillmark maintainers <maintainers@users.noreply.c-seed-29355628.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QM_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zenity draws the windows on the desktop; without it every box falls back to the terminal.
set(CPACK_DEBIAN_BASE_PACKAGE_RECOMMENDS zenity)
# The store module without the running store is of no use, but installing it does no harm.
set(CPACK_DEBIAN_EDS_PACKAGE_DEPENDS "quillmark (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_EDS_PACKAGE_RECOMMENDS evolution-data-server)
set(CPACK_COMPONENT_BASE_DESCRIPTION "${QM_PACKAGE_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENT_EDS_DESCRIPTION "Quillmark's writer into GNOME's calendar (evolution-data-server)
With this package, Quillmark writes appointments and tasks into the calendars
and task lists of evolution-data-server, the desktop's own store, when its
configuration names one (the value eds: or eds:NAME for the key calendar or
tasks): GNOME Calendar, Evolution and the shell's clock show them, the
reminder service rings their alarms, and the accounts of GNOME Online
Accounts sync them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 1)
include(CPack)

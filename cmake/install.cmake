# Installing: what `make install` and the Debian package's build (debian/rules, which installs
# into debian/tmp and shares the files out between quillmark and quillmark-eds through
# debian/*.install) put where, and the manual pages they install.
#
# Everything goes below CMAKE_INSTALL_PREFIX through GNUInstallDirs' relative directories, so
# one set of rules serves `cmake --install --prefix /usr/local` (with or without DESTDIR) and
# the Debian package, which installs under /usr.
include(GNUInstallDirs)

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
# The store modules and the desktop notification's module (host/notification.h), where the
# binary looks for them (host/item_store.h). Mode 0644 as Debian wants for shared objects: they
# are loaded, never run.
foreach(store ${QM_STORES})
  list(APPEND QM_MODULES quillmark_${store}_store)
endforeach()
install(TARGETS ${QM_MODULES} quillmark_notify LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillmark
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_BINARY_DIR}/quillmark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/quillmark.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quillmark)
# zsh and fish find their completions in these directories under /usr (for another prefix, zsh
# needs it in fpath; fish looks in every directory of XDG_DATA_DIRS).
install(FILES data/_quillmark DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES data/quillmark.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The documents, for `make install`: the Debian packages install their own (debian/rules).
install(FILES README.md debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The desktop entry: a launcher that asks for the line in a window, with its icon.
install(FILES data/quillmark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/quillmark.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

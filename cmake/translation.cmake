# The message catalogues: po/<lang>.po compiled with msgfmt into the build tree's
# locale/<lang>/LC_MESSAGES/quillmark.mo, where the built binary finds them beside itself, and
# installed under share/locale/, where an installed binary finds them the same way. The binary
# learns the path from its bin/ directory to share/locale/ at compile time; any prefix works.
include(GNUInstallDirs)
find_program(MSGFMT msgfmt REQUIRED)

file(RELATIVE_PATH QM_LOCALE_FROM_BINARY /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LOCALEDIR})
set_property(SOURCE src/host/program_files.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS QM_LOCALE_FROM_BINARY="${QM_LOCALE_FROM_BINARY}")

file(GLOB QM_CATALOGUES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(QM_MO_FILES)
foreach(catalogue ${QM_CATALOGUES})
  get_filename_component(language ${catalogue} NAME_WE)
  set(mo ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES/quillmark.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES
    COMMAND ${MSGFMT} --check -o ${mo} ${catalogue}
    DEPENDS ${catalogue}
    COMMENT "Compiling the ${language} message catalogue"
    VERBATIM)
  list(APPEND QM_MO_FILES ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES COMPONENT base)
endforeach()
add_custom_target(quillmark-catalogues ALL DEPENDS ${QM_MO_FILES})
add_dependencies(quillmark quillmark-catalogues)

# The template is current and every catalogue translates every message of it.
if(BUILD_TESTING)
  add_test(NAME po.catalogues COMMAND bash ${PROJECT_SOURCE_DIR}/tests/po/catalogues_test.sh ${PROJECT_SOURCE_DIR})
endif()

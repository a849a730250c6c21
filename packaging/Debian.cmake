# Debian packages, one per install component, made with CPack:
#
#   calvora               the program, its menu entry and icon       Program
#   calvora-db            the command-line tool                      Tool
#   libcalvora            the shared libraries                       Runtime
#   libcalvora-dev        headers, CMake and pkg-config files        Development
#   calvora-test-standin  the stand-in client library, for tests     TestStandIn
#
# Configure with -DCMAKE_INSTALL_PREFIX=/usr so that the libraries go to
# Debian's multiarch folder, build the calvora_installed target, then run
# cpack in the build folder. Dependencies on Debian's libraries (Qt,
# SQLite, OpenSSL, the C++ runtime) come from dpkg-shlibdeps, from what the
# binaries really link.

set(CALVORA_MAINTAINER "Calvora maintainers <maintainers@users.noreply.c-seed-5d18204d.example>")

# The changelog's newest entry names the version being packaged.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^calvora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry must be for version "
                      "${PROJECT_VERSION}, not '${newest}'")
endif()

# Compressed as Debian wants them: gzip -9n, no name or time inside.
set(gzipped)
foreach(doc changelog calvora.1 calvora-db.1)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/debian/${doc}
            ${CMAKE_CURRENT_BINARY_DIR}/${doc}
    COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/${doc}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/${doc} VERBATIM)
  list(APPEND gzipped ${out})
endforeach()
add_custom_target(calvora_package_docs ALL DEPENDS ${gzipped})
add_dependencies(calvora_installed calvora_package_docs)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/calvora.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Program)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/calvora-db.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Tool)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CALVORA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CALVORA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Program Tool Runtime Development TestStandIn)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where dpkg-shlibdeps finds our own libraries, which no installed package
# carries yet; the dependency on them is the component dependency below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME calvora)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAM_DEPENDS Runtime)
# Qt's platform plugins, which libqt6gui6 only recommends: without them the
# window does not open.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "joins two partial Modello 770 files into one
Calvora, Utilità di accodamento file 770, joins the partial files of the
Italian withholding-agent tax return (Modello 770) that the Vantor and
Quelda programs write into one complete 770 file. It has an Italian
interface and a command-line mode (calvora --merge) that needs no display.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME calvora-db)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION database)
set(CPACK_COMPONENT_TOOL_DEPENDS Runtime)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "Calvora's Oracle data access on the command line
calvora-db runs the SQL text operations of Calvora's data-access library
(lexing, conditions, ORDER BY, macros, bind parameters), Oracle NUMBER
conversion, logons and statements through an Oracle client library, and
the outside SQL monitor program that prints what monitored programs run.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libcalvora)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file of the versioned libraries (CPack makes one for every
# package that has them, which only libcalvora has), and the loader's cache
# renewed through dpkg's trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
configure_file(debian/libcalvora.triggers ${CMAKE_CURRENT_BINARY_DIR}/runtime/triggers COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/runtime/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Calvora's Oracle data-access and control libraries
The data-access library offers sessions over an Oracle client library,
query data sets with fields and parameters, cached updates, SQL text
operations and an SQL monitor. The control library adds data-aware Qt
edit controls with mandatory marking, lookup validation and four-language
text. The Oracle client library itself is loaded at run time.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcalvora-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Calvora's libraries: development files
The public headers of Calvora's data-access and control libraries, under
/usr/include/calvora, with a CMake package (find_package(Calvora
COMPONENTS DataAccess Controls)) and pkg-config files
(calvora-dataaccess, calvora-controls).")

set(CPACK_DEBIAN_TESTSTANDIN_PACKAGE_NAME ${CALVORA_STANDIN_PACKAGE})
set(CPACK_DEBIAN_TESTSTANDIN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TESTSTANDIN_DESCRIPTION "stand-in Oracle client library over SQLite, for tests
A client library with the Oracle Call Interface functions that Calvora's
data-access library calls, answering from SQLite databases, so that
programs built on Calvora can be tested without an Oracle server. It is
not an Oracle client. It lives off the loader's search path: point
ORACLE_HOME at /usr/lib/<triplet>/calvora-test-standin/oracle-home.")

foreach(component Program Tool Runtime Development TestStandIn)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(excludeFromAll)
  if(component STREQUAL "TestStandIn")
    set(excludeFromAll EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component}
          ${excludeFromAll})
endforeach()

include(CPack)

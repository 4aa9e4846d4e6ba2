# What `cmake --install` puts into a prefix for other projects: the public
# headers, the libraries, a CMake package (Marquill::platform, Marquill::pdf,
# Marquill::report, ...) and pkg-config files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MARQUILL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Marquill)

# marquill_install_library(TARGET EXPORT_NAME INCLUDE_DIR [EXCLUDE header...])
# Installs the library under the package's export set as Marquill::EXPORT_NAME,
# and the headers under INCLUDE_DIR (none when it is empty).
function(marquill_install_library target exportName includeDir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  add_library(Marquill::${exportName} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exportName})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # A versioned SONAME, and only the public API exported: everything is
    # hidden but what MARQUILL_API marks (marquill/platform/Export.h), and the
    # linker script keeps whatever else the compiler made visible (standard
    # templates) inside. Installed, each library finds the ones it needs
    # beside itself.
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
      CXX_VISIBILITY_PRESET hidden
      INSTALL_RPATH "$ORIGIN")
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/marquill.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                 ${PROJECT_SOURCE_DIR}/cmake/marquill.map)
  endif()
  install(TARGETS ${target} EXPORT MarquillTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(includeDir)
    set(excludes)
    foreach(header IN LISTS ARG_EXCLUDE)
      list(APPEND excludes PATTERN ${header} EXCLUDE)
    endforeach()
    install(DIRECTORY ${includeDir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
            FILES_MATCHING PATTERN "*.h" ${excludes})
  endif()
endfunction()

# After every library: the package files.
function(marquill_install_package)
  install(FILES ${PROJECT_BINARY_DIR}/include/marquill/platform/Version.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/marquill/platform)
  install(EXPORT MarquillTargets NAMESPACE Marquill:: DESTINATION ${MARQUILL_CMAKE_DIR})
  set(MARQUILL_WITH_PNG OFF)
  if(TARGET marquill_platform_png)
    set(MARQUILL_WITH_PNG ON)
  endif()
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MarquillConfig.cmake.in
    ${PROJECT_BINARY_DIR}/MarquillConfig.cmake INSTALL_DESTINATION ${MARQUILL_CMAKE_DIR})
  # 0.x releases keep their interface within the major version.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/MarquillConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/MarquillConfig.cmake
                ${PROJECT_BINARY_DIR}/MarquillConfigVersion.cmake
          DESTINATION ${MARQUILL_CMAKE_DIR})

  # pkg-config: the libraries of each layer and the layers below it. The
  # files find the prefix from where they lie, so that an install with
  # --prefix (or a moved one) needs no other setting.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(MARQUILL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    string(REGEX REPLACE "[^/]+" ".." up "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
    set(MARQUILL_PC_PREFIX "\${pcfiledir}/${up}")
  endif()
  # The report layer reads PNG pictures when libpng was there.
  set(MARQUILL_REPORT_PC_LIBS "-lmarquill_report -lmarquill_platform_components")
  set(MARQUILL_REPORT_PC_REQUIRES "marquill-pdf = ${PROJECT_VERSION}")
  if(TARGET marquill_platform_png)
    set(MARQUILL_REPORT_PC_LIBS
        "-lmarquill_report -lmarquill_platform_png -lmarquill_platform_components")
    string(APPEND MARQUILL_REPORT_PC_REQUIRES ", libpng")
  endif()
  set(pcNames platform pdf)
  if(TARGET marquill_report)
    list(APPEND pcNames report)
  endif()
  foreach(name IN LISTS pcNames)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/marquill-${name}.pc.in
                   ${PROJECT_BINARY_DIR}/pkgconfig/marquill-${name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/marquill-${name}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endfunction()

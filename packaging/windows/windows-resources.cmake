# The Windows programs' face: the icon that Explorer, the taskbar and the Start menu show, and
# the version information of their properties (product, description, publisher, copyright,
# versions), compiled into each program by mingw-w64's resource compiler.
#
# The icon is painted at build time by the image generator (src/imagegen, paint_images --icon).
# The generator needs Qt for the machine that builds: a mingw-w64 build makes its own build of it
# for that machine, in host-imagegen/ (the core and the generator, nothing else), unless it is
# given one already built:
#
#   -DVELMORANE_HOST_IMAGE_GENERATOR=/path/to/paint_images

enable_language(RC)

# What the programs' properties and the setup program say of them.
set(VELMORANE_WINDOWS_PRODUCT "Configurateur Velmorane")
set(VELMORANE_WINDOWS_PUBLISHER "Velmorane")
string(REGEX MATCH "[0-9]+$" release_year "${VELMORANE_RELEASE_DATE}")
set(VELMORANE_WINDOWS_COPYRIGHT "© ${release_year} ${VELMORANE_WINDOWS_PUBLISHER}")

set(VELMORANE_WINDOWS_ICON ${CMAKE_BINARY_DIR}/windows/Configurateur_Velmorane.ico)
set(VELMORANE_WINDOWS_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/resources.rc.in)

set(VELMORANE_HOST_IMAGE_GENERATOR "" CACHE FILEPATH "The image generator built for this machine (empty: built here)")
if(CMAKE_CROSSCOMPILING AND VELMORANE_HOST_IMAGE_GENERATOR)
  set(image_generator ${VELMORANE_HOST_IMAGE_GENERATOR})
  set(image_generator_depends ${image_generator})
elseif(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/host-imagegen)
  set(image_generator ${host_dir}/src/imagegen/paint_images)
  # Built every time the programs are: a no-op unless the generator or the core changed. No
  # optimisation (build type None): the quickest to build.
  ExternalProject_Add(host_image_generator
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=None -DVELMORANE_GUI=ON -DVELMORANE_TESTS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target paint_images
    BUILD_BYPRODUCTS ${image_generator}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL ON)
  set(image_generator_depends host_image_generator ${image_generator})
elseif(VELMORANE_GUI)
  set(image_generator paint_images)
  set(image_generator_depends paint_images)
else()
  message(FATAL_ERROR "The Windows programs' icon needs the image generator: build with the window (VELMORANE_GUI)")
endif()

add_custom_command(OUTPUT ${VELMORANE_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${image_generator} --icon ${VELMORANE_WINDOWS_ICON}
  DEPENDS ${image_generator_depends}
  COMMENT "Painting the Windows programs' icon")
add_custom_target(windows_icon DEPENDS ${VELMORANE_WINDOWS_ICON})

# velmorane_windows_resources(TARGET DESCRIPTION): gives the program TARGET the icon and the
# version information, with DESCRIPTION as its description (what Task Manager shows). Called in
# the target's own folder, where the resource file's dependency on the icon is seen.
function(velmorane_windows_resources target description)
  set(VELMORANE_RC_ICON ${VELMORANE_WINDOWS_ICON})
  set(VELMORANE_RC_DESCRIPTION ${description})
  set(VELMORANE_RC_NAME ${target})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${VELMORANE_WINDOWS_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VELMORANE_WINDOWS_ICON})
  add_dependencies(${target} windows_icon)
endfunction()

# What Explorer reads from the programs, read back through Windows' own calls (under Wine): the
# Windows tests run it on velmorane-cli.exe, scripts/package-windows.sh on both programs (whose
# build has no tests: it is defined here).
add_executable(windows_resource_check EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/packaging/resource_check.cpp)
target_compile_definitions(windows_resource_check PRIVATE
  VELMORANE_VERSION="${PROJECT_VERSION}" VELMORANE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  VELMORANE_VERSION_MINOR=${PROJECT_VERSION_MINOR} VELMORANE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
target_link_libraries(windows_resource_check PRIVATE version)

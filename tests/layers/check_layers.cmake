# Checks that the includes of the program point one way:
#
#   platform <- run <- scan <- report, jobs <- app      (and platform <- dos)
#
# where platform/ is five libraries,
#
#   platform/core <- platform/fat, platform/host <- platform/drives <- platform/pc
#
# and platform/drives uses platform/fat and platform/host privately, so that
# above it only platform/core, platform/drives and platform/pc can be seen.
#
# 1. Every #include "FOLDER/..." in a layer's sources and headers (its
#    sub-folders too: dos/sets/, dos/shell/) names a layer the layer may use,
#    and outside platform/ no #include <...> names anything but a C++
#    standard header or the header of a library the layer is given
#    (platform/ alone knows about Linux).
# 2. The build refuses a wrong include: with a layer's include path, a header
#    of each layer it may use compiles, and a header of any other layer is
#    not found.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DCOMPILER=... -DLAYERS=a|b/c|...
#         -DINCLUDES_<layer, / as _>=dir|dir|... -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# The graph as designed, stated here on its own so that a change to the
# libraries' links that breaks it is caught too: for each layer (/ written
# as _), the layers its includes may name.
set(ALLOWED_platform_core platform/core)
set(ALLOWED_platform_fat platform/core platform/fat)
set(ALLOWED_platform_host platform/core platform/host)
set(ALLOWED_platform_drives platform/core platform/fat platform/host platform/drives)
set(ALLOWED_platform_pc platform/core platform/drives platform/pc)
# What the program sees of the platform: the FAT volumes and host folders
# stay inside platform/drives.
set(platform platform/core platform/drives platform/pc)
set(ALLOWED_run ${platform} run)
set(ALLOWED_scan ${platform} run scan)
set(ALLOWED_report ${platform} run scan report)
set(ALLOWED_jobs ${platform} run scan jobs)
set(ALLOWED_app ${platform} run scan report jobs app)
# The second program, a DOS around Stashfix, stands on the platform alone.
set(ALLOWED_dos ${platform} dos)
set(expected platform/core platform/fat platform/host platform/drives platform/pc
  run scan report jobs app dos)
# The libraries (not of the system) a layer may use besides the standard's:
# the report for scripts is written with nlohmann-json.
set(LIBRARY_HEADERS_report nlohmann/json.hpp)

string(REPLACE "|" ";" layers "${LAYERS}")
set(problems "")

foreach(layer IN LISTS layers)
  string(REPLACE "/" "_" name ${layer})
  if(NOT DEFINED ALLOWED_${name})
    list(APPEND problems "layer ${layer} has no place in the graph of this check")
  endif()
endforeach()
foreach(layer IN LISTS expected)
  if(NOT layer IN_LIST layers)
    list(APPEND problems "layer ${layer} is not a library of the build")
  endif()
endforeach()

# The layer an include names: the longest layer its path starts with.
function(layer_of target result)
  set(found "")
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}" length)
    string(LENGTH "${found}" foundLength)
    if(target MATCHES "^${layer}/" AND length GREATER foundLength)
      set(found ${layer})
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# 1. The includes as written.
foreach(layer IN LISTS layers)
  string(REPLACE "/" "_" name ${layer})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(target "${CMAKE_MATCH_1}")
        layer_of("${target}" folder)
        if(NOT target MATCHES "^[a-z_]+(/[a-z_]+)*/[^/]+$" OR folder STREQUAL "")
          list(APPEND problems "${shown}: #include \"${target}\" is not of the form LAYER/FILE or LAYER/PART/FILE")
        elseif(NOT EXISTS ${SOURCE_DIR}/${target})
          list(APPEND problems "${shown}: #include \"${target}\" names no file of the source")
        elseif(NOT folder IN_LIST ALLOWED_${name})
          list(APPEND problems "${shown}: ${layer}/ may not include ${target}")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_1}")
        if(NOT layer MATCHES "^platform/" AND header MATCHES "[./]"
           AND NOT header IN_LIST LIBRARY_HEADERS_${name})
          list(APPEND problems "${shown}: <${header}> is not a C++ standard header (only platform/ may use the system's)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# 2. The compiler with each layer's include path.
file(REMOVE_RECURSE ${SCRATCH_DIR})
file(MAKE_DIRECTORY ${SCRATCH_DIR})
foreach(folder IN LISTS layers)
  string(REPLACE "/" "_" name ${folder})
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  list(SORT headers)
  list(GET headers 0 HEADER_${name})
endforeach()

function(compile_probe layer probeName text result output)
  string(REPLACE "/" "_" name ${layer})
  string(REPLACE "|" ";" directories "${INCLUDES_${name}}")
  set(flags -std=c++20 -fsyntax-only)
  foreach(directory IN LISTS directories)
    list(APPEND flags -I${directory})
  endforeach()
  set(probe ${SCRATCH_DIR}/${name}_${probeName}.cpp)
  file(WRITE ${probe} "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${probe}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layers)
  string(REPLACE "/" "_" name ${layer})
  if(NOT DEFINED ALLOWED_${name})
    continue()
  endif()
  set(allowedText "")
  foreach(folder IN LISTS ALLOWED_${name})
    string(REPLACE "/" "_" folderName ${folder})
    string(APPEND allowedText "#include \"${HEADER_${folderName}}\"\n")
  endforeach()
  compile_probe(${layer} allowed "${allowedText}" status out)
  if(NOT status EQUAL 0)
    list(APPEND problems "${layer}/ cannot include the layers it may use:\n${allowedText}${out}")
  endif()
  foreach(folder IN LISTS layers)
    if(folder IN_LIST ALLOWED_${name})
      continue()
    endif()
    string(REPLACE "/" "_" folderName ${folder})
    compile_probe(${layer} ${folderName} "#include \"${HEADER_${folderName}}\"\n" status out)
    if(status EQUAL 0)
      list(APPEND problems "${layer}/ can include ${HEADER_${folderName}}: the build would take a wrong include")
    elseif(NOT out MATCHES "No such file|file not found")
      list(APPEND problems "${layer}/ including ${HEADER_${folderName}} failed for another reason:\n${out}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "Includes against the layers:\n${text}")
endif()
list(LENGTH layers count)
message(STATUS "${count} layers; every include points down the graph")

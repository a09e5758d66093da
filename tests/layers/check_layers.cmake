# Checks that the includes of the program point one way:
#
#   platform <- run <- scan <- report, jobs <- app
#
# 1. Every #include "FOLDER/..." in a layer's sources and headers names a
#    folder the layer may use, and outside platform/ no #include <...> names
#    anything but a C++ standard header (platform/ alone knows about Linux).
# 2. The build refuses a wrong include: with a layer's include path, a header
#    of each folder it may use compiles, and a header of any other folder is
#    not found.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DCOMPILER=... -DLAYERS=a|b|...
#         -DINCLUDES_<layer>=dir|dir|... -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# The graph as designed, stated here on its own so that a change to the
# libraries' links that breaks it is caught too.
set(ALLOWED_platform platform)
set(ALLOWED_run platform run)
set(ALLOWED_scan platform run scan)
set(ALLOWED_report platform run scan report)
set(ALLOWED_jobs platform run scan jobs)
set(ALLOWED_app platform run scan report jobs app)
# The second program, a DOS around Stashfix, stands on the platform alone.
set(ALLOWED_dos platform dos)

string(REPLACE "|" ";" layers "${LAYERS}")
set(problems "")

foreach(layer IN LISTS layers)
  if(NOT DEFINED ALLOWED_${layer})
    list(APPEND problems "layer ${layer} has no place in the graph of this check")
  endif()
endforeach()
foreach(layer IN ITEMS platform run scan report jobs app)
  if(NOT layer IN_LIST layers)
    list(APPEND problems "layer ${layer} is not a library of the build")
  endif()
endforeach()

# 1. The includes as written.
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(target "${CMAKE_MATCH_1}")
        if(NOT target MATCHES "^([a-z_]+)/([a-z_]+/)?[^/]+$")
          list(APPEND problems "${shown}: #include \"${target}\" is not of the form FOLDER/FILE or FOLDER/PART/FILE")
        else()
          set(folder "${CMAKE_MATCH_1}")
          if(NOT folder IN_LIST ALLOWED_${layer})
            list(APPEND problems "${shown}: ${layer}/ may not include ${target}")
          endif()
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_1}")
        if(NOT layer STREQUAL "platform" AND header MATCHES "[./]")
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
  file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  list(SORT headers)
  list(GET headers 0 HEADER_${folder})
endforeach()

function(compile_probe layer name text result output)
  string(REPLACE "|" ";" directories "${INCLUDES_${layer}}")
  set(flags -std=c++20 -fsyntax-only)
  foreach(directory IN LISTS directories)
    list(APPEND flags -I${directory})
  endforeach()
  set(probe ${SCRATCH_DIR}/${layer}_${name}.cpp)
  file(WRITE ${probe} "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${probe}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layers)
  if(NOT DEFINED ALLOWED_${layer})
    continue()
  endif()
  set(allowedText "")
  foreach(folder IN LISTS ALLOWED_${layer})
    string(APPEND allowedText "#include \"${HEADER_${folder}}\"\n")
  endforeach()
  compile_probe(${layer} allowed "${allowedText}" status out)
  if(NOT status EQUAL 0)
    list(APPEND problems "${layer}/ cannot include the layers it may use:\n${allowedText}${out}")
  endif()
  foreach(folder IN LISTS layers)
    if(folder IN_LIST ALLOWED_${layer})
      continue()
    endif()
    compile_probe(${layer} ${folder} "#include \"${HEADER_${folder}}\"\n" status out)
    if(status EQUAL 0)
      list(APPEND problems "${layer}/ can include ${HEADER_${folder}}: the build would take a wrong include")
    elseif(NOT out MATCHES "No such file|file not found")
      list(APPEND problems "${layer}/ including ${HEADER_${folder}} failed for another reason:\n${out}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "Includes against the layers:\n${text}")
endif()
list(LENGTH layers count)
message(STATUS "${count} layers; every include points down the graph")

# Run as cmake -DNM=<nm> -DOBJECTS=<objects separated by |> -P KernelSymbols.cmake: fails when an
# object of the kernels compiled for a vector level defines code that other files may link to.
# An inline function or template (a standard one among them) emitted there is a weak symbol the
# linker may pick for every caller, baseline ones included; only the level's tables, which are
# data, are to be seen from outside (see image/Cpu.h).
string(REPLACE "|" ";" objects "${OBJECTS}")
set(shared "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  foreach(line IN LISTS lines)
    # Global code (T), weak symbols (W, V), unique globals (u) and indirect functions (i).
    if(line MATCHES "^[0-9a-fA-F]* [TWVui] ")
      list(APPEND shared "${object}: ${line}")
    endif()
  endforeach()
endforeach()
if(shared)
  list(JOIN shared "\n" report)
  message(FATAL_ERROR "Kernel objects define code other files may link to:\n${report}")
endif()
list(LENGTH objects count)
message(STATUS "${count} kernel objects define no shared code")

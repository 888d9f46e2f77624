# Writes NAME.1.gz in OUTPUT_DIR: the manual page that help2man makes from PROGRAM's --help and
# --version, with the sections of INCLUDE and, when SUBCOMMANDS is ON, a section for each
# subcommand that PROGRAM's --help lists, holding that subcommand's --help.
# Run with cmake -P; PROGRAM is started by its bare name, as a user types it, and offscreen.
file(READ ${INCLUDE} sections)
if(SUBCOMMANDS)
  # The program's own list: the indented names under "Subcommands:" in its --help.
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
  endif()
  string(REGEX MATCH "\nSubcommands:\n(  [^\n]*\n)+" listed "${help}")
  string(REGEX MATCHALL "\n  [a-z0-9-]+ " names "${listed}")
  if(NOT names)
    message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
  endif()
  string(APPEND sections "[SUBCOMMANDS]\n")
  foreach(name ${names})
    string(STRIP "${name}" subcommand)
    execute_process(COMMAND ${PROGRAM} ${subcommand} --help
                    OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${subcommand} --help failed: ${status}")
    endif()
    # Line for line, as the tool prints it, long lines wrapped at the page's margin: roff's
    # backslashes escaped, and a leading dot, quote or bracket (a section of help2man's) shielded.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'[])" "\\1\\\\&\\2" help "${help}")
    string(REGEX REPLACE "\n" "\n.br\n" help "${help}")
    string(APPEND sections ".SS ${subcommand}\n.ad l\n${help}.ad\n")
  endforeach()
endif()
file(WRITE ${OUTPUT_DIR}/${NAME}.h2m "${sections}")

get_filename_component(folder ${PROGRAM} DIRECTORY)
set(ENV{PATH} "${folder}:$ENV{PATH}")
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND ${HELP2MAN} --no-info --name=${DESCRIPTION}
          --include=${OUTPUT_DIR}/${NAME}.h2m --output=${OUTPUT_DIR}/${NAME}.1 ${NAME}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${NAME} failed: ${status}")
endif()
# Compressed as Debian installs manual pages; -n keeps the date out, so the bytes repeat.
execute_process(COMMAND gzip -9nf ${OUTPUT_DIR}/${NAME}.1 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${NAME}.1 failed: ${status}")
endif()

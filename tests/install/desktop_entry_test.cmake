# The desktop entry and icons as an install writes them. Run with -P, with SOURCE_DIR,
# WORK_DIR, HICOLOR (the built icons), SIZES (theirs) and VALIDATE (desktop-file-validate) set.

# Each program path with the Exec line the entry must hold for it: a plain one, and one
# with a space, a quote, a dollar, a percent sign and a backslash.
set(programs
  "/home/user/.local/share/tomelog/tomelog"
  "/home/user/my \"discs\" $x 100%/a\\b/tomelog")
set(execs
  "Exec=/home/user/.local/share/tomelog/tomelog"
  "Exec=\"/home/user/my \\\\\"discs\\\\\" \\\\$x 100%%/a\\\\\\\\b/tomelog\"")
foreach(program want IN ZIP_LISTS programs execs)
  set(TOMELOG_PROGRAM "${program}")
  set(TOMELOG_ENTRY "${WORK_DIR}/tomelog.desktop")
  include("${SOURCE_DIR}/resources/desktop_entry.cmake")
  file(STRINGS "${TOMELOG_ENTRY}" lines)
  foreach(key "Icon=tomelog" "${want}")
    list(FIND lines "${key}" found)
    if(found EQUAL -1)
      message(SEND_ERROR "${program}: the entry lacks the line ${key}")
    endif()
  endforeach()
  execute_process(COMMAND "${VALIDATE}" "${TOMELOG_ENTRY}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT said STREQUAL "")
    message(SEND_ERROR "${program}: desktop-file-validate says:\n${said}")
  endif()
endforeach()

# Every size of the icon is a PNG of that size: its signature, then the width and height
# at bytes 16-23.
foreach(size IN LISTS SIZES)
  set(icon "${HICOLOR}/${size}x${size}/apps/tomelog.png")
  if(NOT EXISTS "${icon}")
    message(SEND_ERROR "no icon ${icon}")
    continue()
  endif()
  file(READ "${icon}" signature LIMIT 8 HEX)
  file(READ "${icon}" width OFFSET 16 LIMIT 4 HEX)
  file(READ "${icon}" height OFFSET 20 LIMIT 4 HEX)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    message(SEND_ERROR "${icon} is not a ${size}x${size} PNG")
  endif()
endforeach()

# tarnwick_text_document(SOURCE NAME): writes the text file SOURCE (relative
# to the source tree) to NAME in the build's doc/ folder for packaging, with
# @PROJECT_VERSION@ filled in. For Windows it gets CR LF line ends, and a UTF-8
# byte order mark when it holds more than ASCII, so that every Notepad shows
# it right; elsewhere its line ends stay LF. Sets TARNWICK_TEXT_DOCUMENT to the
# file written. Editing SOURCE configures the build anew.
function(tarnwick_text_document source name)
  set(input ${PROJECT_SOURCE_DIR}/${source})
  set(output ${PROJECT_BINARY_DIR}/doc/${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} text)
  string(CONFIGURE "${text}" text @ONLY)
  if(WIN32)
    string(REPLACE "\n" "\r\n" text "${text}")
    string(ASCII 128 first_non_ascii)
    string(ASCII 255 last_non_ascii)
    if(text MATCHES "[${first_non_ascii}-${last_non_ascii}]")
      string(ASCII 239 187 191 byte_order_mark)
      set(text "${byte_order_mark}${text}")
    endif()
  endif()
  file(WRITE ${output} "${text}")
  set(TARNWICK_TEXT_DOCUMENT ${output} PARENT_SCOPE)
endfunction()

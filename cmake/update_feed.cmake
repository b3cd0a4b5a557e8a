# The update feed is a deployment setting: the manifest's address and the minisign public
# key that every update must be signed with. Without a key the build runs but its updater
# answers that updates are not configured. A value that is given but unusable stops the
# configuration here rather than surfacing in a user's update dialog.
set(DOVRENIK_UPDATE_ENDPOINT
    "https://releases.example.com/dovrenik/releases/latest/download/latest.json"
    CACHE STRING "HTTPS address of the release manifest (latest.json)")
set(DOVRENIK_UPDATE_PUBKEY "" CACHE STRING
    "Minisign public-key file (minisign.pub), Base64-encoded as a whole; empty: no updates")

if(NOT DOVRENIK_UPDATE_ENDPOINT MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[^/\"\\\\ ]+")
  message(FATAL_ERROR "DOVRENIK_UPDATE_ENDPOINT must be an https:// address: "
                      "'${DOVRENIK_UPDATE_ENDPOINT}'")
endif()
if(DOVRENIK_UPDATE_ENDPOINT MATCHES "[\"\\\\ ]")
  message(FATAL_ERROR "DOVRENIK_UPDATE_ENDPOINT holds a quote, backslash or space")
endif()

if(NOT DOVRENIK_UPDATE_PUBKEY STREQUAL "")
  # The outer Base64 holds the key file: a comment line and "RW…", the Base64 of "Ed",
  # the 8-byte key id and the 32-byte key (56 characters).
  set(key_ok FALSE)
  if(DOVRENIK_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
    file(WRITE ${CMAKE_BINARY_DIR}/update_pubkey.b64 "${DOVRENIK_UPDATE_PUBKEY}")
    execute_process(COMMAND base64 -d ${CMAKE_BINARY_DIR}/update_pubkey.b64
                    OUTPUT_VARIABLE key_file RESULT_VARIABLE decoded ERROR_QUIET)
    file(REMOVE ${CMAKE_BINARY_DIR}/update_pubkey.b64)
    if(decoded EQUAL 0 AND key_file MATCHES "(^|\n)RW[QRST][A-Za-z0-9+/]+(\r?\n)?$")
      string(REGEX MATCH "RW[QRST][A-Za-z0-9+/]+" key_line "${key_file}")
      string(LENGTH "${key_line}" key_length)
      if(key_length EQUAL 56)
        set(key_ok TRUE)
      endif()
    endif()
  endif()
  if(NOT key_ok)
    message(FATAL_ERROR "DOVRENIK_UPDATE_PUBKEY is not a Base64-encoded minisign public-key "
                        "file (base64 -w0 minisign.pub)")
  endif()
endif()

configure_file(${PROJECT_SOURCE_DIR}/src/platform/update/configured_feed.cpp.in
               ${PROJECT_BINARY_DIR}/generated/configured_feed.cpp @ONLY)

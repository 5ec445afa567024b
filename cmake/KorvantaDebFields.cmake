# Run by CPack after it made the package: adds the fields of
# CPACK_KORVANTA_DEB_FIELDS ("Name: value" each) to the control file of every
# .deb it made, with dpkg-deb.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${package}.fields")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot unpack ${package}")
    endif()
    # The fields join the one paragraph: no blank line may stay before them.
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\n+$" "\n" control "${control}")
    foreach(field IN LISTS CPACK_KORVANTA_DEB_FIELDS)
        string(APPEND control "${field}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${package}"
        RESULT_VARIABLE failed OUTPUT_QUIET)
    file(REMOVE_RECURSE "${tree}")
    if(failed)
        message(FATAL_ERROR "cannot rebuild ${package}")
    endif()
endforeach()

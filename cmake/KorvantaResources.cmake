# korvanta_add_resources(<target>)
# Packs the touch interface into one resource file: ui/pic/... becomes
# qrc:/pic/..., ui/fonts/... becomes qrc:/fonts/..., every other file under
# ui/ keeps its path (qrc:/ui/main.qml). The resources are compiled into an
# object library whose objects every consumer of <target> links directly,
# so their static registration is never dropped by the linker.
function(korvanta_add_resources target)
    set(ui_dir "${CMAKE_SOURCE_DIR}/ui")
    file(GLOB_RECURSE ui_files CONFIGURE_DEPENDS "${ui_dir}/*")
    set(qrc "${CMAKE_BINARY_DIR}/korvanta_ui.qrc")
    set(body "<RCC>\n  <qresource prefix=\"/\">\n")
    foreach(f IN LISTS ui_files)
        file(RELATIVE_PATH rel "${ui_dir}" "${f}")
        if(rel MATCHES "^(pic|fonts)/")
            set(alias "${rel}")
        elseif(rel MATCHES "\\.(ts|md)$")
            continue()
        else()
            set(alias "ui/${rel}")
        endif()
        string(APPEND body "    <file alias=\"${alias}\">${f}</file>\n")
    endforeach()
    string(APPEND body "  </qresource>\n</RCC>\n")
    file(CONFIGURE OUTPUT "${qrc}" CONTENT "${body}")
    add_library(${target}_resources OBJECT "${qrc}")
    target_link_libraries(${target}_resources PRIVATE Qt5::Core)
    target_sources(${target} INTERFACE $<TARGET_OBJECTS:${target}_resources>)
endfunction()

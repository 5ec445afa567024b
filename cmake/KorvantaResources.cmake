# korvanta_add_resources(<target>)
# Packs the touch interface into one resource file: ui/pic/... becomes
# qrc:/pic/..., ui/fonts/... becomes qrc:/fonts/..., every other file under
# ui/ keeps its path (qrc:/ui/main.qml). The resources are compiled into an
# object library whose objects every consumer of <target> links directly,
# so their static registration is never dropped by the linker.
#
# Two generated resources join them:
# - qrc:/translate/korvanta_zh.qm, compiled by lrelease from
#   ui/translate/korvanta_zh.ts (linked like the interface);
# - qrc:/ui/NotoSansCJKsc-Medium.otf, the interface font: the SC face taken
#   out of the installed Noto Sans CJK Medium collection at build time and
#   cached in the build folder. At 16 MB it is a "big" resource in a static
#   library of its own, so only the programs whose code asks for it (through
#   Q_INIT_RESOURCE(korvanta_font), see src/view/DialogSupport.cpp) carry it.
set(KORVANTA_FONT_COLLECTION "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc"
    CACHE FILEPATH "OpenType collection holding the interface font (fonts-noto-cjk-extra)")
set(KORVANTA_FONT_FAMILY "Noto Sans CJK SC"
    CACHE STRING "Face of the collection that becomes the interface font")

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

    # The Chinese translation.
    find_program(KORVANTA_LRELEASE NAMES lrelease-qt5 lrelease
                 HINTS /usr/lib/qt5/bin /usr/lib/x86_64-linux-gnu/qt5/bin REQUIRED)
    set(ts "${ui_dir}/translate/korvanta_zh.ts")
    set(qm "${CMAKE_BINARY_DIR}/translate/korvanta_zh.qm")
    add_custom_command(OUTPUT "${qm}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/translate"
        COMMAND ${KORVANTA_LRELEASE} -silent "${ts}" -qm "${qm}"
        DEPENDS "${ts}"
        COMMENT "Compiling the Chinese translation"
        VERBATIM)
    set(tr_qrc "${CMAKE_BINARY_DIR}/korvanta_translate.qrc")
    file(CONFIGURE OUTPUT "${tr_qrc}" CONTENT
        "<RCC>\n  <qresource prefix=\"/\">\n    <file alias=\"translate/korvanta_zh.qm\">${qm}</file>\n  </qresource>\n</RCC>\n")
    qt5_add_resources(tr_sources "${tr_qrc}")

    add_library(${target}_resources OBJECT "${qrc}" ${tr_sources})
    target_link_libraries(${target}_resources PRIVATE Qt5::Core)
    target_sources(${target} INTERFACE $<TARGET_OBJECTS:${target}_resources>)

    # The interface font.
    if(NOT EXISTS "${KORVANTA_FONT_COLLECTION}")
        message(FATAL_ERROR "Interface font collection ${KORVANTA_FONT_COLLECTION} is missing "
                            "(scripts/setup-deps.sh installs fonts-noto-cjk-extra)")
    endif()
    set(font "${CMAKE_BINARY_DIR}/font/NotoSansCJKsc-Medium.otf")
    add_custom_command(OUTPUT "${font}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/font"
        COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/cmake/extract_font_face.py"
                "${KORVANTA_FONT_COLLECTION}" "${KORVANTA_FONT_FAMILY}" "${font}"
        DEPENDS "${KORVANTA_FONT_COLLECTION}" "${CMAKE_SOURCE_DIR}/cmake/extract_font_face.py"
        COMMENT "Taking the ${KORVANTA_FONT_FAMILY} face out of the font collection"
        VERBATIM)
    set(font_qrc "${CMAKE_BINARY_DIR}/korvanta_font.qrc")
    file(CONFIGURE OUTPUT "${font_qrc}" CONTENT
        "<RCC>\n  <qresource prefix=\"/\">\n    <file alias=\"ui/NotoSansCJKsc-Medium.otf\">${font}</file>\n  </qresource>\n</RCC>\n")
    # No compression: the face is mostly compressed CFF data already and
    # zlib over 16 MB would only slow every build that touches it.
    qt5_add_big_resources(font_objects "${font_qrc}" OPTIONS -no-compress)
    add_library(${target}_font STATIC ${font_objects})
    set_target_properties(${target}_font PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${target}_font PUBLIC Qt5::Core)
    target_link_libraries(${target} PUBLIC ${target}_font)
endfunction()

# MuPDF is shipped static only and its pkg-config file is wrong: one imported
# target carries the libraries in the order the linker needs them.
find_package(Threads REQUIRED)
find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
find_library(MUPDF_LIBRARY NAMES libmupdf.a REQUIRED)
find_library(MUPDF_THIRD_LIBRARY NAMES libmupdf-third.a REQUIRED)
add_library(korvanta::mupdf INTERFACE IMPORTED)
set_target_properties(korvanta::mupdf PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MUPDF_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES
        "${MUPDF_LIBRARY};${MUPDF_THIRD_LIBRARY};harfbuzz;freetype;jbig2dec;jpeg;openjp2;mujs;gumbo;z;m")

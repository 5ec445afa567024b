# korvanta_slice2cpp(<target> <file.ice>...)
# Runs slice2cpp (C++98 mapping: ICE_CPP11_MAPPING is never defined) on each
# interface file at build time and adds the generated sources to <target>.
# The generated headers land in the target's binary folder, which becomes a
# public include directory, so "#include <name.h>" works for every user.
function(korvanta_slice2cpp target)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/slice")
    file(MAKE_DIRECTORY "${out_dir}")
    foreach(ice IN LISTS ARGN)
        get_filename_component(ice_abs "${ice}" ABSOLUTE)
        get_filename_component(ice_name "${ice}" NAME_WE)
        get_filename_component(ice_dir "${ice_abs}" DIRECTORY)
        set(gen_cpp "${out_dir}/${ice_name}.cpp")
        set(gen_h "${out_dir}/${ice_name}.h")
        set(slice_includes)
        foreach(dir IN LISTS Ice_SLICE_DIRS)
            list(APPEND slice_includes "-I${dir}")
        endforeach()
        add_custom_command(
            OUTPUT "${gen_cpp}" "${gen_h}"
            COMMAND ${Ice_SLICE2CPP_EXECUTABLE} ${slice_includes} "-I${ice_dir}"
                    --output-dir "${out_dir}" "${ice_abs}"
            DEPENDS "${ice_abs}"
            COMMENT "slice2cpp ${ice_name}.ice"
            VERBATIM)
        target_sources(${target} PRIVATE "${gen_cpp}" "${gen_h}")
    endforeach()
    target_include_directories(${target} PUBLIC "${out_dir}")
    target_link_libraries(${target} PUBLIC Ice::Ice)
endfunction()

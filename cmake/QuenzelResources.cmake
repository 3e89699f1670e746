# Embeds files as constant byte arrays (namespace BinaryData, header BinaryData.h) with the
# framework's resource generator. Written here rather than through juce_add_binary_data,
# which neither rebuilds when a resource changes nor builds position-independent code.
function (quenzel_add_resources target)
    set (out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}/JuceLibraryCode")
    file (MAKE_DIRECTORY "${out_dir}")

    set (inputs)
    set (list_text "")
    foreach (file IN LISTS ARGN)
        get_filename_component (abs "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list (APPEND inputs "${abs}")
        string (APPEND list_text "${abs}\n")
    endforeach()

    set (list_file "${out_dir}/input_file_list")
    file (GENERATE OUTPUT "${list_file}" CONTENT "${list_text}")

    list (LENGTH inputs count)
    set (outputs "${out_dir}/BinaryData.h")
    foreach (index RANGE 1 ${count})
        list (APPEND outputs "${out_dir}/BinaryData${index}.cpp")
    endforeach()

    add_custom_command (OUTPUT ${outputs}
        COMMAND juce::juceaide binarydata BinaryData BinaryData.h "${out_dir}" "${list_file}"
        DEPENDS ${inputs} "${list_file}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
        COMMENT "Embedding resources"
        VERBATIM)

    add_library (${target} STATIC ${outputs})
    set_target_properties (${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories (${target} PUBLIC "${out_dir}")
    target_compile_features (${target} PRIVATE cxx_std_17)
endfunction()

# The framework's LV2 wrapper, with its run never reaching the heap.
#
# Each run resizes the wrapper's audio buffer to the run's length with AudioBuffer::setSize
# (keepExistingContent, avoidReallocating), which reallocates whenever a run is longer than the run
# before it: it compares with the last run's length, not with what was allocated. So a host whose
# runs vary within the announced maximum (Ardour splits its cycles at automation points; the
# entry point splits a run longer than announced into pieces) allocates on the audio thread. The
# LV2 target compiles a copy of the wrapper in which a run's frames are a buffer that refers to
# the one prepared for the longest block, and the module's own file is left out. The entry point
# (Lv2/Lv2Entry.cpp) never runs the framework longer than that.
#
# With another version of the framework the line may differ: then the module's file is used as it
# is, with a warning, and the LV2 host check's allocation counts show whether it is needed.

get_target_property(TAVIRO_CLIENT_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(TAVIRO_LV2_CLIENT "${TAVIRO_CLIENT_MODULES}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(TAVIRO_LV2_CLIENT_UNIT "${TAVIRO_CLIENT_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAVIRO_LV2_CLIENT}")

file(READ "${TAVIRO_LV2_CLIENT}" TAVIRO_LV2_CLIENT_TEXT)
set(TAVIRO_LV2_RESIZE
    "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);")
string(FIND "${TAVIRO_LV2_CLIENT_TEXT}" "${TAVIRO_LV2_RESIZE}" TAVIRO_LV2_RESIZE_AT)

if(TAVIRO_LV2_RESIZE_AT EQUAL -1)
    message(WARNING "The framework's LV2 run does not resize its buffer as expected: "
                    "its wrapper is built as it is (see cmake/Lv2FrameworkRun.cmake).")
else()
    string(REPLACE "${TAVIRO_LV2_RESIZE}"
"// TAVIRO (cmake/Lv2FrameworkRun.cmake): the run's frames, in the buffer prepared for the longest
        // block; never longer than that (the entry point runs longer runs in pieces).
        _Pragma (\"GCC diagnostic push\") _Pragma (\"GCC diagnostic ignored \\\"-Wshadow\\\"\")
        AudioBuffer<float> audio (this->audio.getArrayOfWritePointers(), this->audio.getNumChannels(),
                                  static_cast<int> (numSteps));
        _Pragma (\"GCC diagnostic pop\")"
        TAVIRO_LV2_CLIENT_TEXT "${TAVIRO_LV2_CLIENT_TEXT}")
    set(TAVIRO_LV2_PATCHED "${CMAKE_CURRENT_BINARY_DIR}/lv2/juce_LV2_Client_run.cpp")
    # Written only when it changes, so that a new configuration rebuilds nothing.
    file(WRITE "${TAVIRO_LV2_PATCHED}.new" "${TAVIRO_LV2_CLIENT_TEXT}")
    configure_file("${TAVIRO_LV2_PATCHED}.new" "${TAVIRO_LV2_PATCHED}" COPYONLY)
    set_source_files_properties("${TAVIRO_LV2_CLIENT_UNIT}" PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(Taviro_LV2 PRIVATE "${TAVIRO_LV2_PATCHED}")
endif()

# Run after the framework has written an LV2 bundle's dsp.ttl (cmake -DTTL=path -P this file).
#
# The music bus's ports are a sidechain: marked lv2:isSideChain beside the lv2:connectionOptional
# the framework gives a bus that is off by default, so that hosts offer them as sidechain inputs,
# keep the main ones as they were, and may leave them unconnected (the bundle's entry point,
# Lv2/Lv2Entry.cpp, reads an unconnected input as silence).
#
# The framework writes the scale points of a stepped parameter as normalised values (0, 0.5, 1)
# while its lv2:minimum and lv2:maximum, and the values a host sends, are plain (0 … 2 for a
# choice of three). A host's generic controls would then offer "Write" at 0.5 and "Read" at 1.
# Stepped parameters have a point per step, so the k-th point stands for lv2:minimum + k.
file(READ "${TTL}" text)
# Characters that mean something in a CMake list are kept out of it while it is split in lines.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(out "")
set(minimum "")
set(point -1)
set(in_music_port FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "pg:group plug:input_group_2 ")
        set(in_music_port TRUE)
    elseif(in_music_port AND line MATCHES "lv2:portProperty lv2:connectionOptional <semicolon>")
        string(REPLACE "lv2:connectionOptional" "lv2:connectionOptional , lv2:isSideChain" line "${line}")
        set(in_music_port FALSE)
    elseif(line MATCHES "^plug:")
        set(minimum "")
        set(point -1)
    elseif(line MATCHES "lv2:minimum (-?[0-9]+)[ \t]*<semicolon>")
        set(minimum "${CMAKE_MATCH_1}")
    elseif(line MATCHES "lv2:scalePoint")
        set(point 0)
    elseif(line MATCHES "^(.*rdf:value )[-0-9.e]+( <semicolon>.*)$" AND NOT point EQUAL -1)
        if(minimum STREQUAL "")
            message(FATAL_ERROR "${TTL}: a scale point without an integer lv2:minimum")
        endif()
        math(EXPR value "${minimum} + ${point}")
        set(line "${CMAKE_MATCH_1}${value}${CMAKE_MATCH_2}")
        math(EXPR point "${point} + 1")
    endif()
    string(APPEND out "${line}\n")
endforeach()

string(REGEX REPLACE "\n$" "" out "${out}")
string(REPLACE "<semicolon>" ";" out "${out}")
string(REPLACE "<open>" "[" out "${out}")
string(REPLACE "<close>" "]" out "${out}")
file(WRITE "${TTL}" "${out}")

#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>

// Runs a fuzz target's check over every input of its seed corpus, tests/fuzz/<corpusName>, so
// the unit tests cover what the fuzzers start from.
template <typename Check>
void expectEveryCorpusInputHandled (const char* corpusName, int minimumInputs, Check&& isHandled)
{
    const auto corpus = juce::File (TAVIRO_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile (corpusName);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (files.size(), minimumInputs) << corpus.getFullPathName();
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_TRUE (isHandled (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}

// What the render host's tests share: a fixture that runs the tool in a fresh working folder of
// its own, writes and reads WAV files there and lists what the runs left behind.
#pragma once

#include "tests/support/TestEnvironment.h"
#include "tools/render/RenderTool.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sstream>
#include <string>

namespace vantrel::render
{
struct ToolRun
{
    int exitCode = -1;
    std::string out, err;
};

class RenderFolderTest : public test::AppDataTest
{
protected:
    void SetUp() override
    {
        // Made atomically: render cases run side by side, and a name only seen free could be shared.
        dir = test::makeUniqueTemporaryFolder ("render-test");
        previousDirectory = juce::File::getCurrentWorkingDirectory();
        dir.setAsCurrentWorkingDirectory();
    }
    void TearDown() override
    {
        previousDirectory.setAsCurrentWorkingDirectory();
        dir.deleteRecursively();
    }

    static ToolRun runWith (const juce::StringArray& args, const ProcessorFactory& factory)
    {
        std::ostringstream out, err;
        ToolRun r;
        r.exitCode = runRenderTool (args, factory, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate, int bits = 24)
    {
        const auto file = dir.getChildFile (name);
        file.deleteFile(); // a FileOutputStream appends to an existing file
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned) samples.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        return file;
    }

    // Reads a file the tool wrote, which is always 32-bit float.
    static juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        EXPECT_NE (reader, nullptr) << file.getFullPathName();
        if (reader == nullptr)
            return {};
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        if (rate != nullptr)
            *rate = reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    static juce::AudioBuffer<float> impulse (int channels, int length, int at = 0, float height = 1.0f)
    {
        juce::AudioBuffer<float> b (channels, length);
        b.clear();
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, at, height);
        return b;
    }

    // Every file in the folder, sorted.
    juce::StringArray filesIn() const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File dir, previousDirectory;
};
} // namespace vantrel::render

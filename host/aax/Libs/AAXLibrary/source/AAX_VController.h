// The host's controller of one running instance: sample rate, stem formats, latency, packets and
// page tables, in the versions the host offers, with fixed answers for the missing ones.
#pragma once

#include "host/aax/Libs/AAXLibrary/source/AAX_VPageTable.h"

#include <memory>

// Holds interface pointers and not the host pointer itself. Which of them are null is settled at
// construction and does not change afterwards.
class AAX_VController
{
public:
    // Succeeds with missing versions too; their absence shows only in the answers of the methods.
    explicit AAX_VController (IACFUnknown* host);
    ~AAX_VController();
    // A copy would release the same interface pointers a second time.
    AAX_VController (const AAX_VController&) = delete;
    AAX_VController& operator= (const AAX_VController&) = delete;

    AAX_Result operation3 (std::intptr_t argument);
    // The output is written by the host alone, so it stays as it was when version 1 is missing.
    AAX_Result sampleRate (float& outRate) const;
    AAX_Result inputStemFormat (AAX_EStemFormat& outFormat) const;
    AAX_Result outputStemFormat (AAX_EStemFormat& outFormat) const;
    AAX_Result operation7 (std::intptr_t argument);
    AAX_Result operation8 (std::intptr_t argument);
    AAX_Result operation9 (std::intptr_t argument);
    AAX_Result setSignalLatency (std::int32_t samples);
    AAX_Result operation11 (std::intptr_t argument);
    AAX_Result postPacket (AAX_CFieldIndex field, const void* data, std::uint32_t size);
    AAX_Result operation20 (AAX_CTypeID first, std::int32_t second, std::int32_t third, const void* data, std::uint32_t size);
    // Same host call as the overload above, so it needs version 2 as well.
    AAX_Result operation20 (AAX_CTypeID first, const void* data, std::uint32_t size);
    AAX_Result operation13 (std::intptr_t argument);
    AAX_Result operation14 (std::intptr_t argument);
    AAX_Result operation15 (std::intptr_t argument);
    AAX_Result operation18 (std::intptr_t argument);
    AAX_Result operation16 (std::intptr_t argument);
    AAX_Result operation17 (std::intptr_t argument);
    AAX_Result operation19 (std::intptr_t argument);
    AAX_Result operation21 (std::intptr_t argument);
    // Sets out to 0 when version 2 is missing, unlike the other calls with an output.
    AAX_Result operation22 (std::int32_t& out);
    AAX_Result operation23 (std::intptr_t argument);
    AAX_Result operation24 (std::intptr_t argument);
    // Needs version 3.
    AAX_Result isAudioSuite (AAX_CBoolean& outFlag) const;

    // Page tables the host fills for this plug-in (controller versions 4 and 5); null when the
    // version is missing or the host fails.
    std::unique_ptr<AAX_VPageTable> pageTable3 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize) const;
    std::unique_ptr<AAX_VPageTable> pageTable4 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize) const;
    // This query and the next need version 5; the two before need only version 4.
    std::unique_ptr<AAX_VPageTable> pageTable5 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize) const;
    std::unique_ptr<AAX_VPageTable> pageTable6 (AAX_CTypeID pluginId, std::uint32_t tableType, std::int32_t tableSize) const;

private:
    using PageTableQuery = AAX_Result (AAX_IACFController_V4::*) (AAX_CTypeID, std::uint32_t, std::int32_t, IACFUnknown*);
    // A null controller gives a null result before a table is created.
    std::unique_ptr<AAX_VPageTable> pageTable (AAX_IACFController_V4* controller, PageTableQuery query, AAX_CTypeID pluginId,
                                               std::uint32_t tableType, std::int32_t tableSize) const;

    // Used only to create the tables that the page table queries pass to the host.
    IACFComponentFactory* factory = nullptr;
    // Null makes the basic calls answer AAX_ERROR_NULL_OBJECT.
    AAX_IACFController* version1 = nullptr;
    // From here on a null version means AAX_ERROR_UNIMPLEMENTED, or a null page table.
    AAX_IACFController_V2* version2 = nullptr;
    AAX_IACFController_V3* version3 = nullptr;
    AAX_IACFController_V4* version4 = nullptr;
    AAX_IACFController_V5* version5 = nullptr;
};

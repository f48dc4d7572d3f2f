/*
 * Routes numbered page-table operations to the host interface version that has them. The
 * constructor queries both versions independently, so either can be missing, and forward picks the
 * version by number range and the method by table index. An unknown number and a missing version
 * give the same AAX_ERROR_UNIMPLEMENTED.
 */
#include "host/aax/Libs/AAXLibrary/source/AAX_VPageTable.h"

#include "host/aax/Libs/AAXLibrary/source/ACFFactoryHelpers.h"

AAX_VPageTable::AAX_VPageTable (IACFUnknown* hostTable)
{
    version1 = queryVersion<AAX_IACFPageTable> (hostTable, IID_AAX_IACFPageTable);
    version2 = queryVersion<AAX_IACFPageTable_V2> (hostTable, IID_AAX_IACFPageTable_V2);
}

AAX_VPageTable::~AAX_VPageTable()
{
    acfRelease (version2);
    acfRelease (version1);
}

AAX_Result AAX_VPageTable::forward (int operation, std::intptr_t a)
{
    if (operation >= 3 && operation <= 11)
    {
        if (version1 == nullptr)
            return AAX_ERROR_UNIMPLEMENTED;
        // Entries must stay in numeric order, as the index is the number less 3: operation 7 takes
        // entry 4, which is operation7.
        AAX_Result (AAX_IACFPageTable::*const v1[])(std::intptr_t) {
            &AAX_IACFPageTable::operation3, &AAX_IACFPageTable::operation4,  &AAX_IACFPageTable::operation5,
            &AAX_IACFPageTable::operation6, &AAX_IACFPageTable::operation7,  &AAX_IACFPageTable::operation8,
            &AAX_IACFPageTable::operation9, &AAX_IACFPageTable::operation10, &AAX_IACFPageTable::operation11,
        };
        return (version1->*v1[operation - 3]) (a);
    }
    if (operation >= 12 && operation <= 19)
    {
        if (version2 == nullptr)
            return AAX_ERROR_UNIMPLEMENTED;
        AAX_Result (AAX_IACFPageTable_V2::*const v2[])(std::intptr_t) {
            &AAX_IACFPageTable_V2::operation12, &AAX_IACFPageTable_V2::operation13, &AAX_IACFPageTable_V2::operation14,
            &AAX_IACFPageTable_V2::operation15, &AAX_IACFPageTable_V2::operation16, &AAX_IACFPageTable_V2::operation17,
            &AAX_IACFPageTable_V2::operation18, &AAX_IACFPageTable_V2::operation19,
        };
        // Here 12 maps to entry 0 and 19 to entry 7, the last.
        return (version2->*v2[operation - 12]) (a);
    }
    return AAX_ERROR_UNIMPLEMENTED;
}

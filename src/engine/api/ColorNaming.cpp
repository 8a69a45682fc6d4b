/*
 * Looks up the ISCC-NBS entry for a Lab triple and the family of an entry; a null triple gives -1.
 */
#include "engine/api/ColorEngine.h"
#include "engine/naming/IsccNbs.h"

namespace mv {

int FindNearestCentroid(const LabTriple* lab) {
    if (!lab) return -1;
    const double values[3] = {lab->L, lab->a, lab->b};
    return engine::FindIsccNbsEntry(values);
}

int GetCentroidGroup(int index) {
    return engine::GetIsccNbsFamily(index);
}

}  // namespace mv

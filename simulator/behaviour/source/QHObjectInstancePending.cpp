// The object operations whose behaviour arrives with later parts of the
// object: saving and loading, placement and movement, slots and
// containment, scene hooks, lifecycle, materials, text tokens, the error
// report and the operand and primitive machinery. Until then each gives its
// missing answer (0, null, false, nothing; a location out parameter stays as
// it was given), which callers treat as "not available".
#include "framework/maths/h/JBVector.h"
#include "simulator/behaviour/h/QHObjectInstance.h"

cIJBUnknown* cQHObjectInstance::GetFootprint(float, float, int32_t) {
    return nullptr;
}

cJBVector3& cQHObjectInstance::GetRoutingSlotLocation(cJBVector3& out, int32_t, float) {
    return out;
}

cJBVector3& cQHObjectInstance::GetTargetingSlotLocation(cJBVector3& out, int32_t) {
    return out;
}

cJBVector3& cQHObjectInstance::GetRoutingSlotOffset(cJBVector3& out, int32_t, float) {
    return out;
}

cJBVector3& cQHObjectInstance::GetTargetingSlotOffset(cJBVector3& out, int32_t) {
    return out;
}

int32_t cQHObjectInstance::CountSlotNames(cIJBUnknown*, bool) {
    return 0;
}

bool cQHObjectInstance::GetSlotName(cIJBUnknown*, int32_t, cIJBString&, bool) {
    return false;
}

cJBVector3& cQHObjectInstance::GetSlotPositionForDescription(cJBVector3& out, cIJBUnknown*, int32_t, float) {
    return out;
}

int32_t cQHObjectInstance::GetSlotFacing(cIJBUnknown*, int32_t) {
    return 0;
}

cJBVector3& cQHObjectInstance::GetCentre(cJBVector3& out) {
    return out;
}

int32_t cQHObjectInstance::GetCatalogDefinitionField61() {
    return 0;
}

int32_t cQHObjectInstance::GetPartCount() {
    return 0;
}

bool cQHObjectInstance::GetSurfaceMaterialName(cIJBString&) {
    return false;
}

bool cQHObjectInstance::IsPostTransformed() {
    return false;
}

bool cQHObjectInstance::IsOnSideSegmentA(const void*) {
    return false;
}

bool cQHObjectInstance::IsOnSideSegmentB(const void*) {
    return false;
}

bool cQHObjectInstance::GetNthSideTile(void*, int32_t) {
    return false;
}

bool cQHObjectInstance::GetNthSide(void*, int32_t) {
    return false;
}

bool cQHObjectInstance::GetNthOtherSideTile(void*, int32_t) {
    return false;
}

bool cQHObjectInstance::GetNthData103Tile(void*, int32_t) {
    return false;
}

bool cQHObjectInstance::GetNthData103Side(void*, int32_t) {
    return false;
}

bool cQHObjectInstance::GetNthOtherSide(void*, int32_t) {
    return false;
}

bool cQHObjectInstance::GetNthData69Corner(void*, int32_t) {
    return false;
}

bool cQHObjectInstance::MoveToDirection(int32_t&, int32_t) {
    return false;
}

bool cQHObjectInstance::MoveToPosition(const cJBVector3&, float, bool) {
    return false;
}

bool cQHObjectInstance::PutInSlot(cIQHObjectInstance*, int32_t, uint32_t) {
    return false;
}

void cQHObjectInstance::RemoveFromWorld(uint8_t, uint8_t) {}

bool cQHObjectInstance::SameGroup(cIQHObjectInstance*) {
    return false;
}

bool cQHObjectInstance::GetSceneFootprint(int32_t, JBWord, JBWord, JBWord, JBWord, JBWord) {
    return false;
}

bool cQHObjectInstance::GetOwnSceneFootprint(JBWord, JBWord, JBWord, JBWord, JBWord) {
    return false;
}

float cQHObjectInstance::GetSceneValueA(int32_t) {
    return 0.0f;
}

float cQHObjectInstance::GetSceneValueB(int32_t) {
    return 0.0f;
}

void cQHObjectInstance::GetPlacement(int32_t*, int16_t*, int16_t*, int16_t*, bool*) {}

bool cQHObjectInstance::IsInWorld() {
    return false;
}

void cQHObjectInstance::UpdateWallAdjacency(bool) {}

bool cQHObjectInstance::GetPlacementIssueText(int16_t, cIJBString&) {
    return false;
}

bool cQHObjectInstance::GetPlacementRuleText(cIJBString&) {
    return false;
}

void cQHObjectInstance::SetLocation(const int32_t*, int16_t, int32_t) {}

void cQHObjectInstance::ClearLocationAndPushEntry1() {}

void cQHObjectInstance::OnAreaChanged() {}

void cQHObjectInstance::BeginUpdate() {}

void cQHObjectInstance::EndUpdate() {}

void cQHObjectInstance::OnBeginUpdate() {}

void cQHObjectInstance::OnEndUpdate() {}

bool cQHObjectInstance::IsInUpdate() {
    return false;
}

bool cQHObjectInstance::IsIndexUpdateLocked() {
    return false;
}

void cQHObjectInstance::BeginWorldIndexChange() {}

void cQHObjectInstance::SetFootprintCached(uint8_t) {}

void cQHObjectInstance::EndWorldIndexChange() {}

bool cQHObjectInstance::HasLinkRecords() {
    return false;
}

bool cQHObjectInstance::AcceptsDrop(int32_t) {
    return false;
}

int16_t cQHObjectInstance::FindLinkRoom(JBWord) {
    return 0;
}

bool cQHObjectInstance::UpdateLinkEnds(int16_t*, int16_t*) {
    return false;
}

bool cQHObjectInstance::GetLinkRecordEnds(int16_t*, int16_t*) {
    return false;
}

bool cQHObjectInstance::GetLinkedName(cIJBString&) {
    return false;
}

int32_t cQHObjectInstance::HandleBreak(cQHTreeStackFrame*, cIQHTreeNode*) {
    return 0;
}

void cQHObjectInstance::DumpStackState(cIJBString&) {}

JBWord cQHObjectInstance::ForwardToSceneObject(JBWord) {
    return 0;
}

bool cQHObjectInstance::ApplyMaterialOverride(JBWord, JBWord) {
    return false;
}

int32_t cQHObjectInstance::GetMaterialOverrideCount() {
    return 0;
}

int32_t cQHObjectInstance::FindMaterialOverride(JBWord) {
    return 0;
}

bool cQHObjectInstance::GetMaterialOverride(int32_t, JBWord*, JBWord*) {
    return false;
}

bool cQHObjectInstance::ApplyMaterialOverrides(cIQHObjectInstance*) {
    return false;
}

bool cQHObjectInstance::HasEquivalentMaterialOverride(JBWord, JBWord) {
    return false;
}

#pragma once
// Names of the behaviour trees the engine itself calls, at fixed moments,
// rather than through an interaction table. An object or person that wants
// to react defines a tree of exactly this name in its tree table; the name
// is looked up each time (case-sensitively, spaces included) and a missing
// tree gives id 0, which every caller skips or replaces by its own default.
// One set of texts, so that every subsystem asks for the same name.

#include <string_view>

#include "framework/static/h/JBKeywordTables.h"

// Run once per remapped object id after an object package is instantiated.
inline constexpr std::string_view kQHTreeHandleObjectIdChange = "CT - Handle Object ID Change";
// A person's lists of persons close by and visible changed.
inline constexpr std::string_view kQHTreeClosePeopleListChanged = "CT - Close People List Changed";
inline constexpr std::string_view kQHTreeVisiblePeopleListChanged = "CT - Visible People List Changed";
// Whether an object may go into a person's inventory.
inline constexpr std::string_view kQHTreeCanBePutInPersonalInventory = "CT - Can Be Put In Personal Inventory";
inline constexpr std::string_view kQHTreeCanBePutInPersonalInventoryGlobalCheck =
    "CT - Can Be Put In Personal Inventory Global Check";
// Routing: pauses, failures and blocked routes.
inline constexpr std::string_view kQHTreeHandlePauseAlongRoute = "CT - Handle Pause Along Route";
inline constexpr std::string_view kQHTreeRouteFailureFeedback = "CT - Route Failure Feedback";
inline constexpr std::string_view kQHTreeRouteBlocked = "CT - Route Blocked";
inline constexpr std::string_view kQHTreeRouteAskToMoveAnimation = "CT - Route Ask To Move Animation";
inline constexpr std::string_view kQHTreeRouteWaitingAnimation = "CT - Route Waiting Animation";
inline constexpr std::string_view kQHTreeRouteBlockedAnimation = "CT - Route Blocked Animation";
// The feedback tree of an interaction whose record names none.
inline constexpr std::string_view kQHTreeHandleFeedback = "CT - Handle Feedback";
// Asked by the user interface; the build tools' copies are the same texts.
inline constexpr std::string_view kQHTreeOwnerObject = kJBTreeOwnerObject;
inline constexpr std::string_view kQHTreeGetLinkData = kJBTreeGetLinkData;
inline constexpr std::string_view kQHTreeSlotRedirection = kJBTreeSlotRedirection;
// A community lot chosen as a destination.
inline constexpr std::string_view kQHTreeGotoCommunityLot = "CT - Goto Community Lot";
inline constexpr std::string_view kQHTreeGotoCommunityLotTest = "CT - Goto Community Lot TEST";
// Inventory and shopping cart panels.
inline constexpr std::string_view kQHTreeHandleDeleteForPersonalInventory =
    "CT - Handle Delete For Personal Inventory";
inline constexpr std::string_view kQHTreeUserRemovedItemFromShoppingCart =
    "CT - User Removed Item From Shopping Cart";
// Owned businesses.
inline constexpr std::string_view kQHTreeShopRankValues = "CT - Shop Rank Values";
inline constexpr std::string_view kQHTreeBusinessGetFairWage = "CT - Business - Get Fair Wage";
// Reserved: nothing calls them, content may define them.
inline constexpr std::string_view kQHTreeRequiredSalary = "CT - Required Salary";
inline constexpr std::string_view kQHTreeGetCustomerLoyaltyLevelInTemp0 = "CT - Get Customer Loyalty Level in Temp 0";
// Lot events.
inline constexpr std::string_view kQHTreeImportLot = "import lot";
inline constexpr std::string_view kQHTreeEvictLot = "evict lot";
inline constexpr std::string_view kQHTreeShowSpecial = "msg:show special";
inline constexpr std::string_view kQHTreeResetLot = "reset lot";
// Neighbourhood notifications.
inline constexpr std::string_view kQHTreePreLotRemoval = "NS_PreLotRemoval";
inline constexpr std::string_view kQHTreeFamilyDeleted = "NS_FamilyDeleted";
inline constexpr std::string_view kQHTreeFamilyEvictedFromLot = "NS_FamilyEvictedFromLot";
inline constexpr std::string_view kQHTreeNeighborhoodRemoved = "NS_NeighborhoodRemoved";
inline constexpr std::string_view kQHTreeGameTipsReset = "NS_GameTipsReset";


#pragma once
// Hands memory the allocator holds free back to the system. The allocator keeps what a
// large answer or report used and freed (in the arena of every thread that served one), so
// a till that once answered a year of orders would go on holding that much; after such
// work, the free pages are returned.
namespace pos {

// Returns the free pages of every arena to the system. One thread does it at a time; a call
// while another is at it returns at once (that one returns the same pages).
void ReturnFreeMemory();

}  // namespace pos

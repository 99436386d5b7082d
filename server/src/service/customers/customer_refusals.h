#pragma once
// The words the customer service refuses a repeated phone number or e-mail
// address with, in one place: the desktop client rewords exactly these for a
// person, and its tests take them from here rather than from a copy.

namespace pos::service::customer_refusals {

inline constexpr char kPhoneTaken[] = "phone number is already used by another customer";
inline constexpr char kEmailTaken[] = "email is already used by another customer";

}  // namespace pos::service::customer_refusals

#pragma once
// The words the customer service refuses a phone number or e-mail address with, in
// one place, and the codes that go with them (the answer's error.code, an import row's
// code): the desktop client knows a refusal by its code and says it in a sentence of
// its own, under the field it concerns; its tests take both from here rather than
// from a copy.

namespace pos::service::customer_refusals {

inline constexpr char kPhoneTaken[] = "phone number is already used by another customer";
inline constexpr char kEmailTaken[] = "email is already used by another customer";
inline constexpr char kNotAPhone[] = "phone must be a phone number of 7 to 15 digits";

inline constexpr char kPhoneTakenCode[] = "phone_taken";
inline constexpr char kEmailTakenCode[] = "email_taken";
inline constexpr char kNotAPhoneCode[] = "phone_invalid";

}  // namespace pos::service::customer_refusals

// The ids VnDocGuard.dll is registered with and the dual interface of its
// class. Office itself only meets IOfficeAntiVirus (msoav.h).
#pragma once

#include <windows.h>
#include <ole2.h>

namespace kov {

// {B3A8E1D7-6C2F-4E95-A0D4-9F7B2C5E1A63}
constexpr CLSID kClsidKOfficeAntiVirus = {
    0xB3A8E1D7, 0x6C2F, 0x4E95, {0xA0, 0xD4, 0x9F, 0x7B, 0x2C, 0x5E, 0x1A, 0x63}};
// {C4D2E8A1-3B7F-4E69-9A05-6F1B8D3C2E70}
constexpr IID kIidIKOfficeAntiVirus = {
    0xC4D2E8A1, 0x3B7F, 0x4E69, {0x9A, 0x05, 0x6F, 0x1B, 0x8D, 0x3C, 0x2E, 0x70}};
// {9F1C4E2A-7B3D-4A86-B5E0-1D8C6F2A4B97}
constexpr GUID kLibidVnDocGuard = {
    0x9F1C4E2A, 0x7B3D, 0x4A86, {0xB5, 0xE0, 0x1D, 0x8C, 0x6F, 0x2A, 0x4B, 0x97}};
// CATID_MSOfficeAntiVirus, also the IID of IOfficeAntiVirus.
constexpr GUID kCatidOfficeAntiVirus = {
    0x56FFCC30, 0xD398, 0x11D0, {0xB2, 0xAE, 0x00, 0xA0, 0xC9, 0x08, 0xFA, 0x49}};

constexpr char kProgId[] = "VnDocGuard.KOfficeAntiVirus.1";
constexpr char kVersionIndependentProgId[] = "VnDocGuard.KOfficeAntiVirus";

// The class's own dual interface; it adds no operations to IDispatch.
class IKOfficeAntiVirus : public IDispatch {};

}  // namespace kov

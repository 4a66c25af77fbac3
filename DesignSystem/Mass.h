#pragma once

// Spacings and corner radii of the interface, in points.
namespace Mass {

inline constexpr double haar = 2;
inline constexpr double eng = 4;
inline constexpr double knapp = 6;
inline constexpr double klein = 8;
inline constexpr double mittel = 12;
inline constexpr double gross = 16;
inline constexpr double rand = 20; // margins
inline constexpr double block = 24;
inline constexpr double weit = 32;

inline constexpr double ecke = 10; // corner radius
inline constexpr double eckeKlein = 7;

}

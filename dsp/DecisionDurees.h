// Key up or down, frame by frame, from soft evidence: a Viterbi decoder over
// the durations of marks and spaces (an explicit-duration model). A chain of
// states counts the frames a mark has lasted, another those of a space; each
// state says what it costs to last one frame more and what it costs to end
// there, so that a mark of about a dot or a dash, a space of about the gap
// inside a character, between characters or between words, is likely, and
// a mark of two dots or a gap of half a dot is not. Each frame brings the
// log-likelihood ratio of key down over key up; the decision for a frame
// comes out a fixed number of frames later (the look-ahead), traced back
// from the best state of the latest frame.
//
// The laws are built by `Loi_minimale` (no mark or space shorter than a
// minimum, a fixed price for each change: for a fist not yet known) or
// `Loi_melange` (a mixture of durations, each spread on a logarithmic
// scale: for a known fist).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vestral {

class DecisionDurees {
 public:
  static constexpr int kEtats_max = 1200;  // frames a chain counts
  static constexpr int kRetard_max = 400;  // frames

  // A chain of states: state i is "lasted i + 1 frames" (the last one: that
  // many or more); `reste[i]` the log-weight of lasting one frame more from
  // it, `fin[i]` that of ending after it.
  struct Loi {
    int longueur = 2;
    std::array<float, kEtats_max> reste{};
    std::array<float, kEtats_max> fin{};
  };

  // Nothing shorter than `duree_min` frames; each end costs `cout` (natural
  // log); lasting costs nothing.
  static void Loi_minimale(Loi& loi, int duree_min, float cout);
  // Durations about `centres` (frames), each with its weight, spread by
  // `dispersion` (the standard deviation of their natural logarithm); the
  // chain spans `etendue` times the longest centre, beyond which the state
  // lasts at the log-weight `queue` per frame (a mark: a carrier is
  // unlikely; a space: a pause of any length is fine). Weights are
  // normalised.
  static void Loi_melange(Loi& loi, std::span<const double> centres, std::span<const double> poids,
                          double dispersion, double etendue, float queue);

  DecisionDurees() { Vider(); }

  // New laws; the decisions already made stay, the states under way move to
  // the new chains (counts beyond a chain's end join its last state).
  void Regler_lois(const Loi& marques, const Loi& espaces);
  // Look-ahead (1..kRetard_max frames). Once frames have come, it only
  // grows (the frames already decided are not decided again: no answer
  // until the new look-ahead is reached); a shorter one would skip frames,
  // so it waits for Vider.
  void Regler_retard(int retard);
  int Retard() const { return retard_; }
  // Back to a long silence; nothing decided yet.
  void Vider();

  // One frame; answers the state of the frame Retard() frames back: 1 key
  // down, 0 key up, -1 while fewer frames than that have come.
  int Pousser(float rapport_vraisemblance);

 private:
  struct Pas {
    int16_t vers_marque = 0;  // the space state that ended into this frame's first mark state
    int16_t vers_espace = 0;  // the mark state that ended into the first space state
    uint8_t choix = 0;        // bit 0: the last mark state stayed; bit 1: the same for the space
    int16_t longueur_marques = 0, longueur_espaces = 0;
  };
  static void Convertir(std::array<float, kEtats_max>& scores, int de, int vers);

  Loi marques_, espaces_;
  int retard_ = 50;
  std::array<float, kEtats_max> score_marques_{}, score_espaces_{}, nouveaux_{};
  float meilleur_ = 0;  // the best score of the last frame, not yet taken off
  std::array<Pas, kRetard_max + 1> historique_{};
  int ecriture_ = 0;
  int64_t trames_ = 0;
  int64_t prochaine_ = 0;  // the next frame to decide
};

}  // namespace vestral

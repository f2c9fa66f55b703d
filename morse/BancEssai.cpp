/*
 * Synthesises test recordings of Morse stations. Manipulation_station turns a station's text into
 * key-down intervals, with a wandering speed and jitter. Generer_banc sums each station's shaped,
 * faded, chirped tone, adds white noise and crashes, and scales the result to unsigned 8-bit
 * samples around 128. Texte_banc draws random text of a chosen kind, and Bande_banc draws a whole
 * band of stations on separate pitches, with the callsigns and end times expected of them. Each
 * station draws from its own generator, seeded from one master seed, so the same parameters give
 * the same recording.
 */
#include "morse/BancEssai.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/ReglagesReception.h"
#include "morse/TableMorse.h"

namespace vestral {

namespace {

constexpr double kFrequence = kFrequence_echantillonnage_entree;
constexpr double kBande_reference = 2500.0;  // Hz: the band of the ratio's noise
constexpr double kChirp_constante = 0.008;   // s: how fast a chirp settles
constexpr double kPeriode_vitesse = 30.0;    // s: the speed's wander
// The louder of the noise's 3 sigma and the stations' summed peaks lands at
// this share of full scale; crashes beyond it clip, as in a receiver.
constexpr double kPleine_echelle = 0.6;
// A band of many stations: full scale at this many times its RMS.
constexpr double kEchelle_efficace = 4.0;

// A uniform draw in [a, b); the distribution is built anew on each call, so only the generator
// carries state.
double Tirer(std::mt19937& g, double a, double b) {
  return std::uniform_real_distribution<double>(a, b)(g);
}

// A smooth random curve between -1 and 1: three slow sines.
struct Courbe {
  std::array<double, 3> frequence{}, phase{};
  // Each of the three sines gets its own frequency in [f_min, f_max) and its own random phase.
  void Tirer_parametres(std::mt19937& g, double f_min, double f_max) {
    for (int i = 0; i < 3; ++i) {
      frequence[i] = Tirer(g, f_min, f_max);
      phase[i] = Tirer(g, 0, 2 * std::numbers::pi);
    }
  }
  double operator()(double t) const {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += std::sin(2 * std::numbers::pi * frequence[i] * t + phase[i]);
    return s / 3;
  }
};

}  // namespace

std::vector<IntervalleManipulation> Manipulation_station(const StationBanc& station,
                                                         std::mt19937& generateur) {
  std::normal_distribution<double> normale(0.0, 1.0);
  Courbe vitesse;
  // The wander's periods fall between 20 and 60 s, from frequencies of 0.5/30 to 1.5/30 Hz.
  vitesse.Tirer_parametres(generateur, 0.5 / kPeriode_vitesse, 1.5 / kPeriode_vitesse);
  // One unit is 1.2 s over the words per minute: 60 ms at 20 words per minute.
  const double unite0 = 1.2 / station.mots_par_minute;
  double t = station.debut;
  auto Duree = [&](double unites) {
    // The unit is read at the current t, so the speed curve bends the keying as it goes;
    // variation_vitesse sets how far.
    const double u = unite0 / (1 + station.variation_vitesse * vitesse(t));
    const double ecart = std::clamp(normale(generateur), -2.5, 2.5) * station.gigue;
    // The jitter is a normal draw clamped to ±2.5 sigma, and no element shrinks below 30% of its
    // nominal length.
    return u * unites * std::max(0.3, 1 + ecart);
  };
  std::vector<IntervalleManipulation> intervalles;
  bool apres_caractere = false;
  std::size_t pause = 0;
  for (std::size_t indice = 0; indice < station.texte.size(); ++indice) {
    const auto octet = static_cast<uint8_t>(station.texte[indice]);
    // Several spaces or line ends in a row add the four units only once, since apres_caractere is
    // cleared by the first of them.
    if (octet == ' ' || octet == '\r' || octet == '\n') {
      // A word gap: 7 units from the end of the last element (3 already there).
      if (apres_caractere) t += Duree(4);
      apres_caractere = false;
      // Each pause is keyed by the text index it follows; pauses with a smaller index are passed
      // over without adding time.
      while (pause < station.pauses.size() && station.pauses[pause].apres <= indice) {
        if (station.pauses[pause].apres == indice) t += station.pauses[pause].duree;
        ++pause;
      }
      continue;
    }
    const std::string_view motif = Motif_morse(octet);
    // A byte with no Morse pattern is skipped and adds no gap.
    if (motif.empty()) continue;
    for (std::size_t i = 0; i < motif.size(); ++i) {
      // One unit of gap before each element after the first.
      if (i > 0) t += Duree(1);
      const double longueur = Duree(motif[i] == '_' ? station.rapport_trait_point : 1);
      intervalles.push_back({t, t + longueur});
      t += longueur;
    }
    // Three units after each character; a word gap adds four more, making seven.
    t += Duree(3);
    apres_caractere = true;
  }
  return intervalles;
}

std::vector<uint8_t> Generer_banc(const ParametresBanc& parametres) {
  std::mt19937 graines(parametres.graine);
  struct Preparee {
    std::vector<IntervalleManipulation> intervalles;
    Courbe fading;
    double normalisation = 1;  // mean power of the fading back to 1
    double amplitude = 0;
  };
  std::vector<Preparee> stations(parametres.stations.size());
  double fin = 0;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    // Each station seeds its own generator from one draw of the master, in station order;
    // Bande_banc replays the same sequence to rebuild the keying.
    std::mt19937 g(graines());
    stations[i].intervalles = Manipulation_station(parametres.stations[i], g);
    stations[i].fading.Tirer_parametres(g, 0.05, 0.5);
    // fin is the latest key-up of any station, used when no duration is given.
    if (!stations[i].intervalles.empty()) fin = std::max(fin, stations[i].intervalles.back().fin);
    // Tone power A^2/2 over a noise of 1 in the reference band.
    stations[i].amplitude =
        std::sqrt(2 * std::pow(10.0, parametres.stations[i].rapport_signal_bruit_db / 10));
  }
  // Without a set duration, the recording ends one second after the last key-up.
  const double duree = parametres.duree > 0 ? parametres.duree : fin + 1.0;
  const auto n = static_cast<std::size_t>(duree * kFrequence);
  std::vector<double> signal(n, 0.0);

  for (std::size_t i = 0; i < stations.size(); ++i) {
    const StationBanc& s = parametres.stations[i];
    Preparee& p = stations[i];
    auto Gain = [&](double t) {
      // The gain moves from 0 dB down to -fading_db as the curve goes from -1 to 1.
      if (s.fading_db <= 0) return 1.0;
      const double db = -s.fading_db * (0.5 + 0.5 * p.fading(t));
      return std::pow(10.0, db / 20);
    };
    // The mean squared gain, taken over 2000 points of the recording, is brought back to 1, so
    // fading does not change the station's average signal-to-noise ratio.
    if (s.fading_db > 0) {
      double somme = 0;
      const int points = 2000;
      for (int k = 0; k < points; ++k) somme += std::pow(Gain(duree * k / points), 2);
      p.normalisation = std::sqrt(points / somme);
    }
    // Each edge lasts at least 0.1 ms, which also keeps the divisions by montee below away from
    // zero.
    const double montee = std::max(s.montee_ms, 0.1) / 1000;
    double phase = 0;
    // The path's and the oscillator's own draws, apart from the others so
    // that a steady station's recording does not change with them.
    std::mt19937 g_phase(parametres.graine * 2654435761u + 97u * static_cast<uint32_t>(i) + 1u);
    std::normal_distribution<double> pas_phase(
        0.0, std::sqrt(2 * std::numbers::pi * s.etalement_hz / kFrequence));
    std::size_t dephase = 0;  // intervals whose key-down has drawn its phase
    std::size_t suivant = 0;  // first interval not yet over
    for (std::size_t k = 0; k < n; ++k) {
      const double t = k / kFrequence;
      while (suivant < p.intervalles.size() && p.intervalles[suivant].fin + montee < t) ++suivant;
      double frequence = s.frequence + s.derive_hz_par_minute * t / 60;
      double enveloppe = 0;
      if (suivant < p.intervalles.size()) {
        const IntervalleManipulation& iv = p.intervalles[suivant];
        if (t >= iv.debut) {
          // Raised-cosine edges: the rise starts at the key-down, the fall at
          // the key-up.
          const double montant = std::min(1.0, (t - iv.debut) / montee);
          const double descendant = t < iv.fin ? 1.0 : std::max(0.0, 1 - (t - iv.fin) / montee);
          const double e = std::min(montant, descendant);
          // e runs from 0 to 1 and is mapped onto a raised cosine from 0 to 1.
          enveloppe = 0.5 - 0.5 * std::cos(std::numbers::pi * e);
          // At key-down the chirp starts chirp_hz away from the pitch and decays with an 8 ms time
          // constant.
          frequence += s.chirp_hz * std::exp(-(t - iv.debut) / kChirp_constante);
        }
      }
      // A keyed oscillator restarts at a random phase at each key-down, so no carrier line lasts
      // across marks; otherwise the phase runs on through the spaces.
      if (s.oscillateur_manipule && dephase < p.intervalles.size() &&
          t >= p.intervalles[dephase].debut) {
        phase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(g_phase);
        ++dephase;
      }
      if (s.etalement_hz > 0) phase += pas_phase(g_phase);
      phase += 2 * std::numbers::pi * frequence / kFrequence;
      if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
      if (enveloppe > 0) {
        signal[k] += p.amplitude * p.normalisation * Gain(t) * enveloppe * std::sin(phase);
      }
    }
  }

  std::mt19937 g_bruit(graines());
  std::normal_distribution<double> normale(0.0, 1.0);
  // White noise over the whole band: 1 in the reference band.
  const double ecart_type = parametres.bruit ? std::sqrt(kFrequence / 2 / kBande_reference) : 0;
  if (parametres.bruit) {
    for (double& x : signal) x += ecart_type * normale(g_bruit);
  }
  // Crashes are scaled against the first station's tone power, so they need at least one station.
  if (parametres.crepitements_par_seconde > 0 && !stations.empty()) {
    std::exponential_distribution<double> attente(parametres.crepitements_par_seconde);
    const double puissance_ton = stations[0].amplitude * stations[0].amplitude / 2;
    // Arrival times come from exponential gaps, a Poisson process at crepitements_par_seconde.
    for (double t = attente(g_bruit); t < duree; t += attente(g_bruit)) {
      const double longueur = Tirer(g_bruit, 0.005, 0.05);
      const double db =
          Tirer(g_bruit, parametres.crepitements_db_min, parametres.crepitements_db_max);
      const double crete = std::sqrt(puissance_ton * std::pow(10.0, db / 10));
      const auto debut = static_cast<std::size_t>(t * kFrequence);
      // A crash that would run past the end of the recording is cut off there.
      const auto fin_crash = std::min(n, debut + static_cast<std::size_t>(longueur * kFrequence));
      for (std::size_t k = debut; k < fin_crash; ++k) {
        const double u = (k - debut) / kFrequence;
        // Gaussian noise shaped by a 0.5 ms linear attack, then an exponential decay that falls
        // through three time constants over the crash's length.
        const double forme = std::min(1.0, u / 0.0005) * std::exp(-3 * u / longueur);
        signal[k] += crete * forme * normale(g_bruit);
      }
    }
  }

  double cretes = 0;
  for (const Preparee& p : stations) cretes += p.amplitude * p.normalisation;
  // The reference is the larger of three noise sigmas and the stations' summed peak amplitudes;
  // with echelle_efficace it becomes four times the RMS of the whole signal instead.
  double reference = std::max(3 * ecart_type, cretes);
  if (parametres.echelle_efficace && n > 0) {
    double somme = 0;
    for (const double x : signal) somme += x * x;
    reference = kEchelle_efficace * std::sqrt(somme / static_cast<double>(n));
  }
  // A signal equal to the reference lands 0.6 × 127 ≈ 76 steps from the centre: 128 + 76.2 rounds
  // to 204.
  const double echelle = reference > 0 ? kPleine_echelle * 127 / reference : 0;
  std::vector<uint8_t> echantillons(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Samples are rounded and clamped to 0..255, so anything louder than full scale saturates.
    echantillons[k] =
        static_cast<uint8_t>(std::clamp(std::lround(128 + echelle * signal[k]), 0L, 255L));
  }
  return echantillons;
}

std::string Texte_banc(GenreTexte genre, int caracteres, std::mt19937& g) {
  auto Entier = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
  auto Lettre = [&] { return static_cast<char>('A' + Entier(0, 25)); };
  auto Chiffre = [&] { return static_cast<char>('0' + Entier(0, 9)); };
  auto Indicatif = [&] {
    std::string s;
    switch (Entier(0, 3)) {
      case 0:
        s += Lettre();
        break;
      case 1:
        s += Lettre();
        s += Lettre();
        break;
      case 2:
        s += Lettre();
        s += Chiffre();
        break;
      default:
        s += Chiffre();
        s += Lettre();
        break;
    }
    // A callsign is a prefix of one or two characters, a digit, then one to three letters; one in
    // ten gets /P and one in ten an EA8/ prefix.
    s += Chiffre();
    for (int i = Entier(1, 3); i > 0; --i) s += Lettre();
    const int ajout = Entier(0, 9);
    if (ajout == 0) s += "/P";
    if (ajout == 1) s = "EA8/" + s;
    return s;
  };
  static constexpr std::array<const char*, 24> kPhrases = {"CQ CQ CQ DE",
                                                           "TNX FER CALL",
                                                           "UR RST 579 579",
                                                           "NAME IS JEAN",
                                                           "QTH NR LYON",
                                                           "HW CPY?",
                                                           "RIG IS 100W ES DIPOLE",
                                                           "WX IS SUNNY TEMP 18C",
                                                           "TNX FER QSO",
                                                           "HPE CUAGN 73",
                                                           "GM OM",
                                                           "FB ES TNX FER RPRT",
                                                           "PSE QSL VIA BURO",
                                                           "QSB HR",
                                                           "BK TO U",
                                                           "73 ES GL",
                                                           "AGE HR 62",
                                                           "QRM HR SRI",
                                                           "R R UR 599 5NN",
                                                           "OP IS MARIE",
                                                           "ANT IS 3 EL YAGI",
                                                           "NW QRT",
                                                           "SK",
                                                           "GE DR OM"};
  std::string texte;
  // Whole pieces are appended until the length is reached, so the text can run past caracteres.
  while (static_cast<int>(texte.size()) < caracteres) {
    if (!texte.empty()) texte += ' ';
    switch (genre) {
      case GenreTexte::Indicatifs:
        texte += Indicatif();
        break;
      case GenreTexte::Concours:
        texte += Indicatif();
        // The contest exchange is the callsign, a report, a number from 1 to 40, and half the time
        // a second number up to 999.
        texte += Entier(0, 1) ? " 5NN " : " TU 599 ";
        texte += std::to_string(Entier(1, 40)) +
                 (Entier(0, 1) ? "" : " " + std::to_string(Entier(1, 999)));
        break;
      case GenreTexte::Phrases:
        texte += kPhrases[static_cast<std::size_t>(Entier(0, kPhrases.size() - 1))];
        if (Entier(0, 2) == 0) texte += " " + Indicatif();
        break;
      case GenreTexte::Groupes:
        // Groups of five characters, each a letter three times in four and a digit otherwise.
        for (int i = 0; i < 5; ++i) texte += Entier(0, 3) ? Lettre() : Chiffre();
        break;
    }
  }
  return texte;
}

BandeBanc Bande_banc(int nombre, double duree, uint32_t graine) {
  // The seed is mixed so these draws do not follow the same sequence as Generer_banc's master
  // generator built on the same seed.
  std::mt19937 g(graine * 104729u + 7u);
  auto Entier = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
  auto Reel = [&](double a, double b) { return Tirer(g, a, b); };
  auto Lettre = [&] {
    // No amateur prefix starts with Q.
    char c;
    // Q is drawn again; only the prefix letters avoid it, and the suffix letters below can still
    // be Q.
    do c = static_cast<char>('A' + Entier(0, 25));
    while (c == 'Q');
    return c;
  };
  std::vector<std::string> indicatifs;
  auto Nouvel_indicatif = [&] {
    for (;;) {
      std::string s;
      switch (Entier(0, 3)) {
        case 0:
          s += Lettre();
          break;
        case 1:
          s += Lettre();
          s += Lettre();
          break;
        case 2:
          s += Lettre();
          s += static_cast<char>('1' + Entier(0, 8));
          break;
        default:
          // A leading digit runs from 2 to 9, while a digit in second place runs from 1 to 9.
          s += static_cast<char>('2' + Entier(0, 7));
          s += Lettre();
          break;
      }
      s += static_cast<char>('0' + Entier(0, 9));
      for (int i = Entier(1, 3); i > 0; --i) s += static_cast<char>('A' + Entier(0, 25));
      const int ajout = Entier(0, 11);
      if (ajout == 0) s += "/P";
      if (ajout == 1) s += "/QRP";
      if (ajout == 2) s = "EA8/" + s;
      // A callsign already drawn, including the other party of a contact, is drawn again, so every
      // callsign in the band is different.
      if (std::find(indicatifs.begin(), indicatifs.end(), s) == indicatifs.end()) {
        indicatifs.push_back(s);
        return s;
      }
    }
  };

  // Pitches: one per 100 Hz slot from 300 to 2600 Hz, drifting at most
  // 24 Hz over the recording around a point within 2 Hz of the slot's
  // centre, so that two are always at least 70 Hz apart.
  std::vector<double> hauteurs;
  // There are 24 slots from 300 to 2600 Hz, so nombre is clamped to 1..24.
  for (double f = 300; f <= 2600; f += 100) hauteurs.push_back(f);
  std::shuffle(hauteurs.begin(), hauteurs.end(), g);
  nombre = std::clamp(nombre, 1, static_cast<int>(hauteurs.size()));

  BandeBanc bande;
  bande.parametres.graine = graine;
  bande.parametres.duree = duree;
  bande.parametres.echelle_efficace = true;
  for (int i = 0; i < nombre; ++i) {
    StationBanc s;
    VeriteStation v;
    v.indicatif = Nouvel_indicatif();
    // Stations at even indices call CQ; those at odd indices work a contact.
    v.appel = i % 2 == 0;
    const double centre = hauteurs[static_cast<std::size_t>(i)] + std::round(Reel(-2, 2));
    s.mots_par_minute = std::round(Reel(14, 35));
    s.rapport_signal_bruit_db = std::round(Reel(-3, 20));
    // One station in three starts late, between 5 s and a third of the recording; the others start
    // within the first 3 s.
    s.debut = Entier(0, 2) == 0 ? Reel(5, duree / 3) : Reel(0.2, 3);
    if (Entier(0, 3) == 0) s.fading_db = Reel(10, 15);
    if (Entier(0, 3) == 0) {
      const double derive = Reel(10, 24) * (Entier(0, 1) ? 1 : -1);  // Hz over the recording
      // The total drift over the recording is turned into a rate per minute.
      s.derive_hz_par_minute = derive * 60 / duree;
    }
    // The start pitch sits half the total drift below the centre, so the drift runs evenly around
    // it: a centre of 1200 Hz with a drift of +20 Hz starts at 1190 Hz.
    s.frequence = std::round(centre - s.derive_hz_par_minute * duree / 120);
    // What it sends: CQ calls, or the overs of a contact; a few seconds of
    // silence between transmissions (the other station's turn), a longer
    // one now and then.
    const std::string& c = v.indicatif;
    const std::string autre = Nouvel_indicatif();
    const double unite = 1.2 / s.mots_par_minute;
    double t = s.debut;
    for (int emission = 0;; ++emission) {
      std::string texte;
      if (v.appel) {
        switch (Entier(0, 2)) {
          case 0:
            texte = "CQ CQ DE " + c + " " + c + " K";
            break;
          case 1:
            texte = "CQ TEST " + c + " " + c;
            break;
          default:
            texte = "CQ CQ CQ DE " + c + " " + c + " " + c + " PSE K";
            break;
        }
      } else {
        static constexpr std::array<const char*, 8> kCorps = {
            "UR RST 579 579",        "NAME IS JEAN JEAN", "QTH NR LYON", "TNX FER CALL",
            "RIG IS 100W ES DIPOLE", "UR 599 5NN",        "HW CPY?",     "WX IS SUNNY"};
        texte = autre + " DE " + c + " " + c + " " +
                kCorps[static_cast<std::size_t>(Entier(0, kCorps.size() - 1))] + " " +
                kCorps[static_cast<std::size_t>(Entier(0, kCorps.size() - 1))] + " " + autre +
                " DE " + c + " KN";
      }
      // About 12 units a character with its gaps.
      const double longueur = 12.0 * unite * static_cast<double>(texte.size()) * 0.8;
      // Transmissions are added as long as the estimate ends a second before the recording does.
      if (t + longueur > duree - 1) break;
      if (!s.texte.empty()) {
        const double silence = Entier(0, 3) == 0 ? Reel(12, 30) : Reel(2, 6);
        // The pause is keyed at the index of the space about to be added, which is where
        // Manipulation_station adds it.
        s.pauses.push_back({s.texte.size(), silence});
        s.texte += ' ';
        t += silence;
      }
      s.texte += texte;
      t += longueur;
    }
    bande.parametres.stations.push_back(s);
    bande.verites.push_back(v);
  }
  // The true end of each, from the keying itself.
  std::mt19937 graines(bande.parametres.graine);
  for (std::size_t i = 0; i < bande.verites.size(); ++i) {
    const uint32_t graine_station = graines();
    StationBanc& s = bande.parametres.stations[i];
    for (;;) {
      // The same draws as the recording's, so the same keying.
      std::mt19937 gs(graine_station);
      const auto iv = Manipulation_station(s, gs);
      bande.verites[i].fin = iv.empty() ? 0 : iv.back().fin;
      // The loop stops once the true keying ends half a second before the recording does, or when
      // no pause is left to cut at.
      if (bande.verites[i].fin < duree - 0.5 || s.pauses.empty()) break;
      // The last transmission does not fit: it goes.
      s.texte.resize(s.pauses.back().apres);
      s.pauses.pop_back();
    }
  }
  return bande;
}

}  // namespace vestral

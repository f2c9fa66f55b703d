/*
 * Plays the monitor tone and error beep on a sound-card output through PortAudio, or picks a
 * fallback for them. Ouvrir_tonalite_son initialises PortAudio for its object and finds the device
 * by name. It refuses the device when it is the playback device, then tries float formats and
 * starts a stream whose callback fills buffers from GenerateurTonalite. Choisir_tonalite chooses
 * between that stream, a muted tone and the haut_parleur factory. The destructor lets a sounding
 * tone fade, stops and closes the stream, and balances Pa_Initialize with Pa_Terminate.
 */
#include "sound/linux/TonalitePortAudio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sound/linux/PeripheriqueSonPortAudio.h"
#include "sound/linux/SourdinePortAudio.h"

namespace vestral {

namespace {

// A device held by another program, as PortAudio or ALSA says it.
bool Occupe(PaError erreur) {
  // ALSA reports a busy device as host error -EBUSY, which PortAudio passes on as
  // paUnanticipatedHostError.
  if (erreur == paDeviceUnavailable) return true;
  const PaHostErrorInfo* hote = Pa_GetLastHostErrorInfo();
  return erreur == paUnanticipatedHostError && hote && hote->hostApiType == paALSA &&
         hote->errorCode == -EBUSY;
}

}  // namespace

std::string Message_refus_ecoute(const std::string& nom) {
  return "le périphérique d'écoute « " + nom +
         " » est celui de la restitution, relié à l'émetteur : l'écoute et le bip "
         "partiraient à l'émission. Choisissez un autre périphérique pour --monitor "
         "(voir --list-devices).";
}

TonalitePortAudio::Ouverture Ouvrir_tonalite_son(const std::string& nom_ecoute,
                                                 const std::optional<std::string>& restitution) {
  TonalitePortAudio::Ouverture resultat;
  // On every early return t is destroyed, and its destructor calls Pa_Terminate when initialise_
  // is set.
  auto t = std::make_unique<TonalitePortAudio>(TonalitePortAudio::Cle{});
  {
    // Overwrite flag 0 keeps any value already in the environment.
    setenv("JACK_NO_START_SERVER", "1", 0);  // probe a JACK server, never start one
    Sourdine sourdine;
    t->initialise_ = Pa_Initialize() == paNoError;
  }
  if (!t->initialise_) {
    resultat.erreur = "le système son ne répond pas";
    return resultat;
  }
  const PaDeviceIndex ecoute = Choisir_peripherique_portaudio(Sens::Sortie, nom_ecoute);
  if (ecoute == paNoDevice) {
    resultat.erreur = "aucun périphérique de restitution ne correspond à « " + nom_ecoute +
                      " » (voir --list-devices)";
    return resultat;
  }
  const PaDeviceInfo& info = *Pa_GetDeviceInfo(ecoute);
  t->nom_ = info.name;
  // Both names are turned into device indices by the same rule, so an equal index means the same
  // device. An empty restitution name gives the default device.
  if (restitution && ecoute == Choisir_peripherique_portaudio(Sens::Sortie, *restitution)) {
    resultat.refus = true;
    resultat.erreur = Message_refus_ecoute(t->nom_);
    return resultat;
  }

  PaStreamParameters parametres{};
  parametres.device = ecoute;
  parametres.sampleFormat = paFloat32;
  parametres.suggestedLatency = info.defaultLowOutputLatency;
  // Covers a device with no output channels: every try is skipped, trouve stays false and this
  // error is reported.
  PaError erreur = paInvalidChannelCount;
  bool trouve = false;
  // Default rate first, then 48000, then 44100; mono before stereo at each rate. A busy device
  // ends the search, since no other format would help. Example: default 44100 on a stereo-only
  // device: mono fails, then (44100, 2) is chosen.
  for (double frequence : {info.defaultSampleRate, 48000.0, 44100.0}) {
    for (int canaux : {1, 2}) {
      if (canaux > info.maxOutputChannels) continue;
      parametres.channelCount = canaux;
      erreur = Pa_IsFormatSupported(nullptr, &parametres, frequence);
      if (erreur == paNoError) {
        t->frequence_ = frequence;
        t->canaux_ = canaux;
        trouve = true;
        break;
      }
      if (Occupe(erreur)) break;
    }
    if (trouve || Occupe(erreur)) break;
  }
  if (trouve) {
    // The generator exists before the stream does, so the callback always finds it.
    t->generateur_ = std::make_unique<GenerateurTonalite>(t->frequence_);
    erreur =
        Pa_OpenStream(&t->flux_, nullptr, &parametres, t->frequence_, paFramesPerBufferUnspecified,
                      paClipOff | paDitherOff, &TonalitePortAudio::Rappel, t.get());
    // Cleared so the destructor does not stop or close a stream that never opened.
    if (erreur != paNoError) t->flux_ = nullptr;
  }
  // If the start fails, flux_ stays set and the destructor of t stops and closes it on return.
  if (erreur == paNoError) erreur = Pa_StartStream(t->flux_);
  if (erreur != paNoError) {
    resultat.erreur = "le périphérique d'écoute « " + t->nom_ + " » ne peut être ouvert (" +
                      (Occupe(erreur) ? std::string("utilisé par une autre application")
                                      : Pa_GetErrorText(erreur)) +
                      ")";
    return resultat;
  }
  resultat.tonalite = std::move(t);
  return resultat;
}

double TonalitePortAudio::Latence() const {
  const PaStreamInfo* info = flux_ ? Pa_GetStreamInfo(flux_) : nullptr;
  return info ? info->outputLatency : 0;
}

// Runs on PortAudio's audio thread. It publishes muet_ for the destructor's fade wait and always
// continues, so the stream runs until it is stopped.
int TonalitePortAudio::Rappel(const void*, void* sortie, unsigned long trames,
                              const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* objet) {
  auto& t = *static_cast<TonalitePortAudio*>(objet);
  t.generateur_->Produire(static_cast<float*>(sortie), trames, t.canaux_);
  t.muet_.store(t.generateur_->Muet(), std::memory_order_relaxed);
  return paContinue;
}

// A monitor that opens is returned at once. A failure keeps its message; a refusal returns with no
// tone at all rather than fall back, since the tones would go to the transmitter. Otherwise a
// simulation gets a muted tone and a real run gets haut_parleur.
ChoixTonalite Choisir_tonalite(const ChoixPeripheriques& choix, bool simulation,
                               const std::function<std::unique_ptr<Tonalite>()>& haut_parleur,
                               const std::function<TonalitePortAudio::Ouverture()>& ouvrir) {
  ChoixTonalite resultat;
  const bool ecoute_demandee = !choix.ecoute.empty();
  if (ecoute_demandee) {
    auto ouverture =
        ouvrir ? ouvrir()
               : Ouvrir_tonalite_son(
                     choix.ecoute,
                     simulation ? std::nullopt : std::optional<std::string>(choix.restitution));
    if (ouverture.tonalite) {
      resultat.tonalite = std::move(ouverture.tonalite);
      return resultat;
    }
    resultat.messages.push_back(ouverture.erreur);
    if (ouverture.refus) return resultat;
  }
  resultat.tonalite = simulation ? std::make_unique<TonaliteMuette>() : haut_parleur();
  // Detects a muted tone from simulation, or from haut_parleur when it returns one. A simulation
  // with no monitor asked gets no message.
  const bool muet = dynamic_cast<TonaliteMuette*>(resultat.tonalite.get()) != nullptr;
  if (muet && (ecoute_demandee || !simulation))
    resultat.messages.push_back(
        std::string(simulation ? "" : "pas de haut-parleur PC utilisable : ") +
        "l'écoute à 800 Hz et le bip d'erreur seront muets" +
        (ecoute_demandee
             ? ""
             : " (--monitor NOM les joue sur une autre carte son, voir --list-devices)"));
  else if (ecoute_demandee)
    resultat.messages.push_back("l'écoute et le bip d'erreur restent sur le haut-parleur PC");
  return resultat;
}

// Waits at most 20 × 5 ms = 100 ms, ending early once the callback reports silence or the stream
// is no longer active.
TonalitePortAudio::~TonalitePortAudio() {
  if (flux_) {
    // A tone still sounding fades out before the stream stops.
    Arreter();
    using namespace std::chrono_literals;
    for (int i = 0;
         i < 20 && !muet_.load(std::memory_order_relaxed) && Pa_IsStreamActive(flux_) == 1; ++i)
      std::this_thread::sleep_for(5ms);
    Pa_StopStream(flux_);
    Pa_CloseStream(flux_);
  }
  if (initialise_) {
    Sourdine sourdine;
    Pa_Terminate();
  }
}

}  // namespace vestral

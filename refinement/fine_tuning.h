// Fine-tuning: the expanded chain of a two-stage run, moved at the fine-tuning
// temperature by the pair potential, a fixed number of trials.
#pragma once

class Simulation;

// `moves` Metropolis trials of the fine chain at the model's temperature;
// returns the number of moves kept.
long long fine_tune(Simulation& model, long long moves);

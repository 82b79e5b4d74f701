import { recall, remember } from "../settings";
import { chinese } from "./chinese";
import { english } from "./english";

export const languages = { en: english, "zh-CN": chinese };
export type Language = keyof typeof languages;

export let language: Language = "en";
/** In the current language. */
export let texts = english;

export function useLanguage(chosen: Language): void {
  language = chosen;
  texts = languages[chosen];
  document.documentElement.lang = chosen;
}

export function chooseLanguage(chosen: Language): void {
  useLanguage(chosen);
  remember("language", chosen);
}

useLanguage((recall("language") ?? navigator.language).startsWith("zh") ? "zh-CN" : "en");

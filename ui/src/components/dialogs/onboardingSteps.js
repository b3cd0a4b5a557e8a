export const ONBOARDING_STEPS = [
  { icon: '⚡', titleKey: 'onboarding.step1_title', bodyKey: 'onboarding.step1_body' },
  { icon: '🔴', titleKey: 'onboarding.step2_title', bodyKey: 'onboarding.step2_body' },
  { icon: '📝', titleKey: 'onboarding.step3_title', bodyKey: 'onboarding.step3_body' },
];
